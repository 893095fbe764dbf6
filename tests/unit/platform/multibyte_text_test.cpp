/*
 * Tests the locale-aware text helpers under a UTF-8 locale and under the double-byte GBK locale.
 * LocaleTest holds a ScopedLocale for the life of one test and skips the test unless that locale
 * took hold. TearDown drops it, so the earlier locale comes back. The cases show that each helper
 * works on whole characters. A byte that is only part of a character, or is ill-formed, is neither
 * changed nor matched on its own, while the ASCII letters around it are still handled.
 */
#include "platform/multibyte_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_locale.h"

namespace vardocket {
namespace {

// Shorthand for "not found" in the FindLastCharacter cases.
constexpr std::size_t npos = std::string_view::npos;

// Runs each test in the named locale and puts the previous one back after.
class LocaleTest : public ::testing::Test {
 protected:
  // The names are alternative spellings of one locale. The skip check runs after the ScopedLocale
  // is made, so it can see whether any of the names was applied.
  void UseLocale(const std::vector<std::string>& names) {
    locale = std::make_unique<testing::ScopedLocale>(names);
    VARDOCKET_SKIP_UNLESS_LOCALE(*locale);
  }
  // Resetting here restores the earlier locale before the next test's SetUp runs.
  void TearDown() override { locale.reset(); }

  std::unique_ptr<testing::ScopedLocale> locale;
};

class Utf8TextTest : public LocaleTest {
 protected:
  void SetUp() override { UseLocale({"C.UTF-8", "C.utf8"}); }
};

TEST_F(Utf8TextTest, LowerCasesWholeCharactersAndKeepsWhatIsNoCharacter) {
  // Ill-formed bytes such as \xFF, a lead byte \xC3 followed by ASCII, or a \xC3 cut off at the
  // end stay as they are, while the letters beside them still lower. The NUL row shows that the
  // length comes from the string, not from a terminator.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"/ROLLBACK", "/rollback"},
      {"/RollBack", "/rollback"},
      {"/rollback", "/rollback"},
      {"ÄÖÜ ÉÈ Ñ", "äöü éè ñ"},
      {"ТЕСТ", "тест"},
      {"ΣΟΦΙΑ", "σοφια"},
      {"Straße", "straße"},
      {"", ""},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
      {"\xFF" "A", "\xFF" "a"},
      {"\xC3" "A", "\xC3" "a"},
      {"AB\xC3", "ab\xC3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LowerCaseText(c.text), c.expected) << "text: " << c.text;
  }
}

TEST_F(Utf8TextTest, FindsTextOnlyWhereACharacterStarts) {
  // Matching is case-sensitive, and an empty needle is found in any text. A match counts only
  // where the needle's first byte begins a character of the haystack.
  const struct {
    std::string haystack;
    std::string needle;
    bool expected;
  } cases[] = {
      {"test", "test", true},
      {"mytest", "test", true},
      {"test2", "test", true},
      {"unittest1", "test", true},
      {"TEST", "test", false},
      {"Test", "test", false},
      {"tes", "test", false},
      {"", "test", false},
      {"anything", "", true},
      {"\xC3\xA9test", "test", true},
      {"éte", "é", true},
      // The second byte of é is no character of its own.
      {"é", "\xA9", false},
      {"aéb", "\xA9" "b", false},
      {"naïve", "ïv", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContainsText(c.haystack, c.needle), c.expected)
        << "haystack: " << c.haystack << ", needle: " << c.needle;
  }
}

TEST_F(Utf8TextTest, FindsTheLastStandAloneCharacter) {
  // Results are byte offsets: in prög.exe the ö takes two bytes, so the dot sits at 5, not 4.
  const struct {
    std::string text;
    char c;
    std::size_t expected;
  } cases[] = {
      {"a.b.c", '.', 3},
      {"abc", '.', npos},
      {"", '.', npos},
      {".", '.', 0},
      {"prög.exe", '.', 5},
      {"/my.tools/prog", '/', 9},
      {"/my.tools/prog", '.', 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindLastCharacter(c.text, c.c), c.expected) << "text: " << c.text << ", character: " << c.c;
  }
}

TEST_F(Utf8TextTest, TrimsTheSixWhiteSpaceCharactersAtTheStartOnly) {
  // Only space, tab, newline, vertical tab, form feed and carriage return are removed, and only at
  // the front. A leading NUL stops the trim, so that text is returned whole.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {" \t\n\v\f\rx y ", "x y "},
      {"x", "x"},
      {"", ""},
      {"   ", ""},
      {"\xC2\xA0x", "\xC2\xA0x"},  // a no-break space is not white space here
      {std::string("\0 x", 3), std::string("\0 x", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimLeadingWhiteSpace(c.text), c.expected) << "text: " << c.text;
  }
}

// A double-byte code page, where the second byte of a character can look like
// an ASCII letter or a backslash.
class DoubleByteTextTest : public LocaleTest {
 protected:
  void SetUp() override { UseLocale({"zh_CN.GBK", "zh_CN.gbk"}); }
};

TEST_F(DoubleByteTextTest, TrailingBytesAreNeverTakenForCharactersOfTheirOwn) {
  // \x81T is one GBK character, so its T must stay upper case. In A\x81TB only A and B are letters
  // of their own.
  EXPECT_EQ(LowerCaseText("\x81T"), "\x81T");
  EXPECT_EQ(LowerCaseText("A\x81TB"), "a\x81Tb");
  EXPECT_EQ(LowerCaseText("/ROLLBACK"), "/rollback");

  // In \x81test the first t is the second byte of \x81, so "test" would start mid-character there.
  // \x81\x40 is a complete character, so "test" after it starts on a boundary.
  EXPECT_FALSE(ContainsText("\x81test", "test"));
  EXPECT_TRUE(ContainsText("\x81\x40test", "test"));
  EXPECT_TRUE(ContainsText("my\x81\x40test", "test"));

  EXPECT_EQ(FindLastCharacter("\x81\\", '\\'), npos);
  EXPECT_EQ(FindLastCharacter("a\\\x81\\", '\\'), 1u);
  EXPECT_EQ(FindLastCharacter("\x81.", '.'), 1u);  // 0x2E is no second byte: both stand alone
}

}  // namespace
}  // namespace vardocket
