#include "platform/portable/ini_profile_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/profile_reader.h"
#include "support/temp_folder.h"

namespace vardocket {
namespace {

using namespace std::string_literals;
using testing::TempFolder;

// Settings files as administrators write them; each row looks up one key.
struct LookupCase {
  std::string contents;
  std::string section;
  std::string key;
  std::optional<std::string> expected;
};

std::string Describe(const LookupCase& c) {
  std::string shown;
  for (char ch : c.contents) {
    if (ch == '\r') shown += "\\r";
    else if (ch == '\n') shown += "\\n";
    else if (ch == '\0') shown += "\\0";
    else shown += ch;
  }
  return "[" + c.section + "] " + c.key + " in \"" + shown + "\"";
}

TEST(FindProfileValue, FollowsTheClassicProfileRules) {
  const std::string longValue(5000, 'x');
  const LookupCase cases[] = {
      {"[General]\nKey=v\n", "General", "Key", "v"},
      {"[General]\nKey=v", "General", "Key", "v"},
      // Line ends: CR LF, LF and a lone CR.
      {"[General]\r\nKey=v\r\nOther=w\r\n", "General", "Key", "v"},
      {"[General]\r\nKey=v\r\nOther=w\r\n", "General", "Other", "w"},
      {"[General]\rKey=v\rOther=w", "General", "Key", "v"},
      {"[General]\rKey=v\rOther=w", "General", "Other", "w"},
      {"[General]\n\rKey=v", "General", "Key", "v"},
      // A UTF-8 byte-order mark before the first header.
      {"\xEF\xBB\xBF[General]\nKey=v\n", "General", "Key", "v"},
      // Blanks and tabs around the value go; inside it they stay.
      {"[General]\nKey=  \t v w \t \n", "General", "Key", "v w"},
      // Quotes: one matching outer pair goes, nothing else.
      {"[General]\nKey=\"a b\"\n", "General", "Key", "a b"},
      {"[General]\nKey='a b'\n", "General", "Key", "a b"},
      {"[General]\nKey= \"a b\" \n", "General", "Key", "a b"},
      {"[General]\nKey=\" a \"\n", "General", "Key", " a "},
      {"[General]\nKey=\"\"a\"\"\n", "General", "Key", "\"a\""},
      {"[General]\nKey=\"\"\n", "General", "Key", ""},
      {"[General]\nKey=''\n", "General", "Key", ""},
      {"[General]\nKey=\"a b'\n", "General", "Key", "\"a b'"},
      {"[General]\nKey='a b\"\n", "General", "Key", "'a b\""},
      {"[General]\nKey=\"a\n", "General", "Key", "\"a"},
      {"[General]\nKey=a\"\n", "General", "Key", "a\""},
      {"[General]\nKey=\"\n", "General", "Key", "\""},
      {"[General]\nKey=\"a\"b\n", "General", "Key", "\"a\"b"},
      // Comments: ';' as the first non-blank character only; '#' is text.
      {"[General]\n;Key=c\nKey=v\n", "General", "Key", "v"},
      {"[General]\n  \t;Key=c\nKey=v\n", "General", "Key", "v"},
      {"[General]\nKey=a;b\n", "General", "Key", "a;b"},
      {"[General]\nKey=a ; b\n", "General", "Key", "a ; b"},
      {"[General]\nKey=a # b\n", "General", "Key", "a # b"},
      {"[General]\n#Key=c\nKey=v\n", "General", "#Key", "c"},
      {"[General]\n#Key=c\nKey=v\n", "General", "Key", "v"},
      {";[General]\nKey=v\n", "General", "Key", std::nullopt},
      // Names: case and surrounding blanks do not matter, inner blanks do.
      {"[ general ]\n  kEy   =  v  \n", "General", "Key", "v"},
      {"[GENERAL]\nKEY=v\n", "general", "key", "v"},
      {"[General]\nMy Key = v\n", "General", "My Key", "v"},
      {"[General]\nMy Key = v\n", "General", "MyKey", std::nullopt},
      {"[General]\nMy  Key = v\n", "General", "My Key", std::nullopt},
      {"[General]\nKey2=v\n", "General", "Key", std::nullopt},
      {"[General]\nKe=v\n", "General", "Key", std::nullopt},
      {"[Gen]\nKey=v\n", "General", "Key", std::nullopt},
      {"[General]  \nKey=v\n", "General", "Key", "v"},
      // The first section of the name is the only one searched...
      {"[General]\nA=1\n[Other]\nKey=x\n[General]\nKey=v\n", "General", "Key", std::nullopt},
      {"[Other]\nKey=x\n[General]\nKey=v\n", "General", "Key", "v"},
      {"[Other]\nKey=x\n[General]\nA=1\n", "General", "Key", std::nullopt},
      // ...and in it the first matching key wins.
      {"[General]\nKey=first\nKey=second\n", "General", "Key", "first"},
      {"[General]\nkey=first\nKEY=second\n", "General", "Key", "first"},
      {"[General]\nKey=\nKey=second\n", "General", "Key", ""},
      // A key before any section header belongs to no section.
      {"Key=orphan\n[General]\nOther=1\n", "General", "Key", std::nullopt},
      {"Key=orphan\n[General]\nKey=v\n", "General", "Key", "v"},
      // A line without '=' is no key.
      {"[General]\nKey\nKey=v\n", "General", "Key", "v"},
      {"[General]\nKey\n", "General", "Key", std::nullopt},
      // The value is everything after the first '='.
      {"[General]\nKey=Driver=SQLite3;Database=a=b\n", "General", "Key", "Driver=SQLite3;Database=a=b"},
      {"[General]\nKey==\n", "General", "Key", "="},
      // A NUL byte ends the value; the following lines are still read.
      {"[General]\nKey=ab\0cd\nNext=1\n"s, "General", "Key", "ab"},
      {"[General]\nKey=ab\0cd\nNext=1\n"s, "General", "Next", "1"},
      // Present but empty is not missing.
      {"[General]\nKey=\n", "General", "Key", ""},
      {"[General]\nKey =  \t \n", "General", "Key", ""},
      // Values are cut at 4095 characters.
      {"[General]\nKey=" + longValue + "\n", "General", "Key", longValue.substr(0, 4095)},
      {"[General]\nKey=" + longValue.substr(0, 4095) + "\n", "General", "Key", longValue.substr(0, 4095)},
      {"[General]\nKey=\"" + longValue + "\"\n", "General", "Key", longValue.substr(0, 4095)},
      {"", "General", "Key", std::nullopt},
      {"\n\n\n", "General", "Key", std::nullopt},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(FindProfileValue(c.contents, c.section, c.key), c.expected) << Describe(c);
  }
}

TEST(ParseProfileInt, ReadsSignedDecimalOrPrefixedDigitsModulo2To32) {
  const struct {
    std::string value;
    std::uint32_t expected;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"5", 5},
      {"010", 10},
      {"08", 8},
      {"0x1F", 31},
      {"0x1f", 31},
      {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"0o17", 15},
      {"0b101", 5},
      {"0X1F", 0},
      {"0O17", 0},
      {"0B101", 0},
      {"0x", 0},
      {"0b2", 0},
      {"0o8", 0},
      {"0b1012", 5},
      {"-1", 0xFFFFFFFFu},
      {"+7", 7},
      {"-0x10", 0xFFFFFFF0u},
      {"  \t42", 42},
      {"42abc", 42},
      {"1 2", 1},
      {"abc", 0},
      {"yes", 0},
      {"-", 0},
      {"--1", 0},
      {"- 1", 0},
      {"2147483648", 2147483648u},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      {"4294967297", 1},
      {"-4294967295", 1},
      {"0x100000001", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseProfileInt(c.value), c.expected) << "value: \"" << c.value << "\"";
  }
  // 99999999999999999999 mod 2^32, worked out digit by digit.
  std::uint32_t wrapped = 0;
  for (int i = 0; i < 20; ++i) wrapped = wrapped * 10u + 9u;
  EXPECT_EQ(ParseProfileInt("99999999999999999999"), wrapped);
}

class ProfileFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& contents) { return folder.WriteFile("prog.ini", contents).string(); }
  std::string MissingPath() const { return (folder.Path() / "none.ini").string(); }

  TempFolder folder;
};

TEST_F(ProfileFileTest, ReadsTheFileAsBytes) {
  const std::string path =
      Write("\xEF\xBB\xBF; settings\r\n[General]\r\nA=1\r\nB= 'x y' \rC=c\0d\r\n"s);
  EXPECT_EQ(ReadProfileString("General", "A", "-", path), "1");
  EXPECT_EQ(ReadProfileString("General", "B", "-", path), "x y");
  EXPECT_EQ(ReadProfileString("General", "C", "-", path), "c");
  EXPECT_EQ(ReadProfileString("General", "D", "-", path), "-");
  EXPECT_EQ(ReadProfileString("Other", "A", "-", path), "-");
}

TEST_F(ProfileFileTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(ReadProfileString("General", "ConnectionString", "", MissingPath()), "");
  EXPECT_EQ(ReadProfileString("General", "MsgBoxOnError", "0", MissingPath()), "0");
  EXPECT_EQ(ReadProfileInt("General", "DetailedLog", 0, MissingPath()), 0u);
  EXPECT_EQ(ReadProfileInt("General", "DetailedLog", 9, MissingPath()), 9u);
  EXPECT_EQ(ReadProfileString("General", "Key", std::string(5000, 'd'), MissingPath()), std::string(4095, 'd'));
}

TEST_F(ProfileFileTest, IntegersFallBackToTheDefaultOnlyWhenMissingOrEmpty) {
  const struct {
    std::string line;
    std::int32_t defaultValue;
    std::uint32_t expected;
  } cases[] = {
      {"Other=1", 7, 7},
      {"Key=", 7, 7},
      {"Key=  ", 7, 7},
      {"Key=\"\"", 7, 7},
      {"Key=abc", 7, 0},
      {"Key=0", 7, 0},
      {"Key='5'", 7, 5},
      {"Key=\"0x10\"", 7, 16},
      {"Key=-1", 0, 0xFFFFFFFFu},
      {"Key=010", 0, 10},
      {"Other=1", -1, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    const std::string path = Write("[General]\n" + c.line + "\n");
    EXPECT_EQ(ReadProfileInt("General", "Key", c.defaultValue, path), c.expected)
        << "line: " << c.line << ", default: " << c.defaultValue;
  }
}

}  // namespace
}  // namespace vardocket
