#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/expected_texts.h"

namespace vardocket {
namespace {

// An argument vector as the process receives it: the invocation name first.
class ArgumentList {
 public:
  ArgumentList(std::initializer_list<std::string> arguments) : texts(arguments) {
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
  }
  int Count() const { return static_cast<int>(texts.size()); }
  const char* const* Vector() const { return pointers.data(); }
  std::string Describe() const {
    std::string shown;
    for (std::size_t i = 1; i < texts.size(); ++i) shown += (i > 1 ? ", " : "") + ("\"" + texts[i] + "\"");
    return "arguments: " + shown;
  }

 private:
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
};

TEST(UsageText, IsTheSixPiecesInOrder) {
  EXPECT_EQ(UsageText(), testing::kUsage);
}

TEST(ComposeCommandLineEcho, QuotesEachArgumentAfterTheInvocationName) {
  const struct {
    ArgumentList arguments;
    std::string expected;
  } cases[] = {
      {{"vardocket"}, "vardocket"},
      {{"/opt/vardocket/bin/vardocket", "1", "323"}, "/opt/vardocket/bin/vardocket \"1\" \"323\""},
      {{"v", "a b", "say \"hi\"", "", "100%d.pdf"}, "v \"a b\" \"say \"hi\"\" \"\" \"100%d.pdf\""},
      {{"v", "line\nend"}, "v \"line\nend\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeCommandLineEcho(c.arguments.Count(), c.arguments.Vector()), c.expected)
        << c.arguments.Describe();
  }
}

TEST(ScanForRollback, MatchesAnyArgumentLowerCasedExactly) {
  const struct {
    ArgumentList arguments;
    bool expected;
  } cases[] = {
      {{"v", "1", "2", "3", "f.pdf", "/rollback"}, true},
      {{"v", "1", "2", "3", "f.pdf", "/ROLLBACK"}, true},
      {{"v", "/RollBack", "2", "3", "f.pdf"}, true},
      {{"v", "1", "2", "/rOLLBACk", "f.pdf", "u"}, true},
      {{"v", "/rollback", "/rollback"}, true},
      {{"v", "1", "2", "3", "f.pdf"}, false},
      {{"v", "1", "2", "3", "f.pdf", "/rollback "}, false},
      {{"v", "1", "2", "3", "f.pdf", " /rollback"}, false},
      {{"v", "1", "2", "3", "f.pdf", "-rollback"}, false},
      {{"v", "1", "2", "3", "f.pdf", "rollback"}, false},
      {{"v", "1", "2", "3", "f.pdf", "/rollbacks"}, false},
      {{"v", "1", "2", "3", "f.pdf", "\\rollback"}, false},
      // The invocation name is no argument.
      {{"/rollback", "1", "2", "3"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScanForRollback(c.arguments.Count(), c.arguments.Vector()), c.expected) << c.arguments.Describe();
  }
}

TEST(IsConnectionTestCall, LooksForTestWithCaseMattering) {
  const struct {
    const char* first;
    bool expected;
  } cases[] = {
      {"test", true},     {"mytest", true}, {"test2", true}, {"unittest1", true}, {"contest", true},
      {"TEST", false},    {"Test", false},  {"tEst", false}, {"tes", false},      {"t est", false},
      {"", false},        {"/rollback", false}, {"1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsConnectionTestCall(c.first), c.expected) << "first argument: \"" << c.first << "\"";
  }
}

struct ExpectedRequest {
  std::int32_t firmCode;
  std::int32_t docType;
  std::string docNumber;
  std::string fileName;
  std::string userName;
  std::string description;
  std::int32_t lineNumber;
  bool rollback;
};

TEST(FillAttachmentRequest, TakesEachFieldFromItsPosition) {
  const struct {
    ArgumentList arguments;
    ExpectedRequest expected;
  } cases[] = {
      {{"v", "1", "323", "55", "f.pdf", "u", "d", "4"}, {1, 323, "55", "f.pdf", "u", "d", 4, false}},
      {{"v", "1", "323", "55", "f.pdf"}, {1, 323, "55", "f.pdf", "", "", 1, false}},
      {{"v", "1", "323", "55", "f.pdf", "u", "d"}, {1, 323, "55", "f.pdf", "u", "d", 1, false}},
      {{"v", "1", "323", "55", "f.pdf", "u", "d", "0007"}, {1, 323, "55", "f.pdf", "u", "d", 7, false}},
      {{"v", "1", "323", "55", "f.pdf", "u", "d", "x"}, {1, 323, "55", "f.pdf", "u", "d", 0, false}},
      {{"v", "1", "2", "3", "f.pdf", "/ROLLBACK"}, {1, 2, "3", "f.pdf", "/ROLLBACK", "", 1, true}},
      {{"v", "1", "2", "3", "f.pdf", "u", "d", "/rollback"}, {1, 2, "3", "f.pdf", "u", "d", 0, true}},
      {{"v", "/rollback", "2", "3", "f.pdf"}, {0, 2, "3", "f.pdf", "", "", 1, true}},
      {{"v", "TEST", "2", "3", "f.pdf"}, {0, 2, "3", "f.pdf", "", "", 1, false}},
      {{"v", "1", "2", "3"}, {1, 2, "3", "", "", "", 1, false}},
      {{"v", " -7", "12abc", " 00042 ", " F.PDF", "Anna ", "", "99999999999"},
       {-7, 12, " 00042 ", " F.PDF", "Anna ", "", 2147483647, false}},
      {{"v", "", "", "", ""}, {0, 0, "", "", "", "", 1, false}},
  };
  for (const auto& c : cases) {
    const AttachmentRequest request = FillAttachmentRequest(c.arguments.Count(), c.arguments.Vector());
    const ExpectedRequest& e = c.expected;
    EXPECT_EQ(request.firmCode, e.firmCode) << c.arguments.Describe();
    EXPECT_EQ(request.docType, e.docType) << c.arguments.Describe();
    EXPECT_EQ(request.docNumber, e.docNumber) << c.arguments.Describe();
    EXPECT_EQ(request.fileName, e.fileName) << c.arguments.Describe();
    EXPECT_EQ(request.userName, e.userName) << c.arguments.Describe();
    EXPECT_EQ(request.description, e.description) << c.arguments.Describe();
    EXPECT_EQ(request.lineNumber, e.lineNumber) << c.arguments.Describe();
    EXPECT_EQ(request.rollback, e.rollback) << c.arguments.Describe();
  }
}

}  // namespace
}  // namespace vardocket
