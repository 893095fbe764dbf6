#include "audit/json_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/json_object.h"

namespace vardocket {
namespace {

using testing::ParseJsonObject;

std::string Quoted(std::string_view bytes) {
  std::string out;
  AppendJsonString(out, bytes);
  return out;
}

TEST(AppendJsonString, EscapesWhatJsonRequiresAndKeepsEveryByte) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"", R"("")"},
      {"scan.pdf", R"("scan.pdf")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"C:\\docs\\scan.pdf", R"("C:\\docs\\scan.pdf")"},
      {"line\nnext\r\tend", R"("line\nnext\r\tend")"},
      {std::string("\b\f\x01\x1f\x7f", 5), R"("\b\f\u0001\u001f\u007f")"},
      {"/ and '", R"("/ and '")"},
      // Valid UTF-8 passes unchanged: 2, 3 and 4 bytes.
      {"M\xc3\xbcller.pdf", "\"M\xc3\xbcller.pdf\""},
      {"\xe2\x82\xac \xef\xbf\xbd", "\"\xe2\x82\xac \xef\xbf\xbd\""},
      {"\xf0\x9f\x93\x8e.pdf", "\"\xf0\x9f\x93\x8e.pdf\""},
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
      // Bytes that are no UTF-8 keep their value: Latin-1, a lone
      // continuation byte, a cut sequence, overlong forms, a surrogate,
      // beyond U+10FFFF, bytes that never occur.
      {"M\xfcller.pdf", R"("M\u00fcller.pdf")"},
      {"\x80", R"("\u0080")"},
      {"\xc3", R"("\u00c3")"},
      {"\xe2\x82", R"("\u00e2\u0082")"},
      {"\xe2\x82x", R"("\u00e2\u0082x")"},
      {"\xc0\xaf", R"("\u00c0\u00af")"},
      {"\xe0\x80\xaf", R"("\u00e0\u0080\u00af")"},
      {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
      {"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},
      {"\xfe\xff", R"("\u00fe\u00ff")"},
      // A valid character right after an invalid byte is kept whole.
      {"\xff\xc3\xbc", "\"\\u00ff\xc3\xbc\""},
  };
  for (const auto& c : cases) {
    const std::string quoted = Quoted(c.bytes);
    EXPECT_EQ(quoted, c.expected) << "bytes: " << ::testing::PrintToString(c.bytes);
    // Whatever the bytes, the result is a string a JSON reader takes.
    EXPECT_TRUE(ParseJsonObject("{\"k\":" + quoted + "}")) << quoted;
  }
}

TEST(AppendJsonString, EveryByteValueGivesValidJson) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string bytes = "a" + std::string(1, static_cast<char>(byte)) + "b";
    const std::string line = "{\"k\":" + Quoted(bytes) + "}";
    const auto parsed = ParseJsonObject(line);
    ASSERT_TRUE(parsed) << "byte " << byte << ": " << line;
    // ASCII comes back as it went in; any other single byte as U+00XX.
    const std::string decoded = testing::TextMember(*parsed, "k");
    if (byte < 0x80) {
      EXPECT_EQ(decoded, bytes) << "byte " << byte;
    } else {
      const std::string latin1{static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
      EXPECT_EQ(decoded, "a" + latin1 + "b") << "byte " << byte;
    }
  }
}

TEST(JsonLine, MembersInOrderOnOneLine) {
  JsonLine counts;
  counts.AddInteger("registered", 998);
  counts.AddInteger("already registered", 2);
  JsonLine line;
  line.AddText("outcome", "already registered");
  line.AddInteger("exit", -1);
  line.AddInteger("big", 9007199254740993LL);
  line.AddBoolean("rollback", false);
  line.AddBoolean("yes", true);
  line.AddText("file", "two\nlines");
  line.AddObject("counts", counts);
  EXPECT_EQ(line.Text(),
            R"({"outcome":"already registered","exit":-1,"big":9007199254740993,"rollback":false,"yes":true,)"
            R"("file":"two\nlines","counts":{"registered":998,"already registered":2}})");
  EXPECT_EQ(JsonLine().Text(), "{}");
  EXPECT_EQ(line.Text().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vardocket
