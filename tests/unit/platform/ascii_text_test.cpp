// The ASCII helpers that names and keys are compared and trimmed with: only
// ASCII letters fold, bytes outside ASCII compare as they are, and only the
// named blanks go.
#include "platform/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vardocket {
namespace {

TEST(AsciiText, ComparesIgnoringTheCaseOfAsciiLettersOnly) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  const Case cases[] = {
      {"ConnectionString", "CONNECTIONSTRING", true},
      {"sysdate", "SysDate", true},
      {"", "", true},
      {"PWD", "PWD ", false},
      {"a", "b", false},
      // '@' and '`' sit next to 'A' and 'a' and must not be taken for letters.
      {"@", "`", false},
      {"[", "{", false},
      // Latin-1 and UTF-8 letters are bytes: they compare as they are.
      {"\xC9", "\xE9", false},
      {"\xC3\x89", "\xC3\xA9", false},
      {"\xC3\x89", "\xC3\x89", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(StartsWithIgnoringAsciiCase(std::string(c.a) + "tail", c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("PW", "PWD"));
  EXPECT_EQ(LowerAscii("MariaDB \xC9t\xC3\x89"), "mariadb \xC9t\xC3\x89");
}

TEST(AsciiText, TrimsBlanksOrAllWhiteSpaceAtBothEnds) {
  EXPECT_EQ(TrimBlanks(" \t key \t"), "key");
  EXPECT_EQ(TrimBlanks("\r\nkey\n"), "\r\nkey\n");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimAsciiWhiteSpace(" \t\r\n\v\fvalue with blanks\f\v\n\r\t "), "value with blanks");
  EXPECT_EQ(TrimAsciiWhiteSpace("\xA0value\xA0"), "\xA0value\xA0");
  EXPECT_EQ(TrimAsciiWhiteSpace(""), "");
}

}  // namespace
}  // namespace vardocket
