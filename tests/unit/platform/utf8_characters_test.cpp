// Which bytes form UTF-8 characters: the one validator behind the audit log's
// JSON and the import's escapes, so its edges are held here, at every offset.
#include "platform/utf8_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vardocket {
namespace {

// Every offset is checked, not only character starts. A continuation byte on its own is length 0.
// A lead byte is 0 when its sequence is overlong, a surrogate, beyond U+10FFFF or cut short. A
// byte that cuts a sequence short is measured afresh: the \xC3\xA9 after \xE2\x82 is 2.
TEST(Utf8CharacterLength, MeasuresEachCharacterAndRefusesEveryIllFormedOne) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::size_t> lengths;  // at each offset of the text
  } cases[] = {
      {"ASCII, NUL and DEL", std::string("a\0\x7F", 3), {1, 1, 1}},
      {"two bytes", "\xC3\xA9", {2, 0}},
      {"three bytes", "\xE6\x96\x87", {3, 0, 0}},
      {"four bytes", "\xF0\x9F\x98\x80", {4, 0, 0, 0}},
      {"the last character", "\xF4\x8F\xBF\xBF", {4, 0, 0, 0}},
      {"a lone continuation byte", "\x80", {0}},
      {"overlong '/'", "\xC0\xAF", {0, 0}},
      {"C1 lead, overlong", "\xC1\xBF", {0, 0}},
      {"overlong, three bytes", "\xE0\x80\xAF", {0, 0, 0}},
      {"lowest three-byte character", "\xE0\xA0\x80", {3, 0, 0}},
      {"a surrogate", "\xED\xA0\x80", {0, 0, 0}},
      {"last before the surrogates", "\xED\x9F\xBF", {3, 0, 0}},
      {"overlong, four bytes", "\xF0\x8F\xBF\xBF", {0, 0, 0, 0}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0, 0, 0, 0}},
      {"F5 lead", "\xF5\x80\x80\x80", {0, 0, 0, 0}},
      {"cut short by the end", "\xE2\x82", {0, 0}},
      {"cut short by the next lead byte", "\xE2\x82\xC3\xA9", {0, 0, 2, 0}},
      {"cut short by ASCII", "\xF0\x9F\x98" "A", {0, 0, 0, 1}},
      {"FF and FE", "\xFF\xFE", {0, 0}},
  };
  for (const auto& c : cases) {
    // Guards the table itself: there must be one expected length per byte.
    ASSERT_EQ(c.lengths.size(), c.text.size()) << c.name;
    bool wellFormed = true;
    for (std::size_t offset = 0; offset < c.text.size(); ++offset) {
      EXPECT_EQ(Utf8CharacterLength(c.text, offset), c.lengths[offset]) << c.name << " at " << offset;
    }
    // Steps from character to character by the expected lengths. A 0 at a start ends the walk and
    // marks the text ill-formed, so IsUtf8 must agree with the per-offset lengths.
    for (std::size_t offset = 0; offset < c.text.size() && wellFormed; offset += c.lengths[offset]) {
      wellFormed = c.lengths[offset] > 0;
    }
    EXPECT_EQ(IsUtf8(c.text), wellFormed) << c.name;
  }
  // An empty text counts as well-formed UTF-8.
  EXPECT_TRUE(IsUtf8(""));
}

}  // namespace
}  // namespace vardocket
