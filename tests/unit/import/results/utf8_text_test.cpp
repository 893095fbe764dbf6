#include "import/results/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8_characters.h"

namespace vardocket {
namespace {

TEST(EscapeNonUtf8, EscapesExactlyTheBytesThatAreNoCharacter) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"plain C:\\docs\\x.pdf \\xE9", "plain C:\\docs\\x.pdf \\xE9"},  // backslashes stay as they are
      {"\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"caf\xE9.pdf", "caf\\xE9.pdf"},                // code page 1252
      {"\xB1\xA8\xB8\xE6", "\\xB1\\xA8\\xB8\\xE6"},  // GBK
      {"\xE2\x82", "\\xE2\\x82"},                     // a character cut short
      {"\xE2\x82" "A", "\\xE2\\x82A"},
      {"\xE2\x82\xC3\xA9", "\\xE2\\x82\xC3\xA9"},     // cut short by the next character's lead byte
      {"\x80", "\\x80"},                              // a continuation byte alone
      {"\xC0\xAF", "\\xC0\\xAF"},                     // overlong '/'
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},            // overlong, three bytes
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},            // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},   // beyond U+10FFFF
      {"\xFF\xFE", "\\xFF\\xFE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeNonUtf8(c.text), c.shown) << c.shown;
    EXPECT_EQ(IsUtf8(c.text), c.text == c.shown) << c.shown;
  }
}

}  // namespace
}  // namespace vardocket
