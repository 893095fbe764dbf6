// The tool's arguments as a calling application passes them: the usage text
// and exit status for a wrong count, and the word that starts the connection
// test, found only where a character of the locale starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/process.h"
#include "support/scoped_locale.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

TEST(Arguments, WrongCountsGetTheUsageTextAndExitStatusMinusOne) {
  ToolFolder tool;
  const std::vector<std::string> cases[] = {
      {},
      {"1", "2", "3", "f.pdf", "u", "d", "4", "/rollback"},
      {"1", "2", "3", "f.pdf", "u", "d", "4", "5", "6"},
      {"1"},
      {"1", "2"},
      {"TEST"},
      {"/rollback", "2"},
      {"test", "2", "3", "f.pdf", "u", "d", "4", "/rollback"},
  };
  for (const auto& arguments : cases) {
    const ProcessResult result = tool.Run(arguments);
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << DescribeArguments(arguments);
    EXPECT_EQ(result.standardOutput, kUsage) << DescribeArguments(arguments);
    EXPECT_EQ(result.standardError, "") << DescribeArguments(arguments);
  }
}

TEST(Arguments, FirstArgumentWithTestRunsTheConnectionTestAndEndsWithZero) {
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", "Driver={No Such Driver};Database=none"}});
  const std::vector<std::string> cases[] = {{"test"}, {"unittest1"}, {"test", "/rollback"}, {"mytest", "2", "3"}};
  for (const auto& arguments : cases) {
    const ProcessResult result = tool.Run(arguments);
    EXPECT_EQ(result.exitStatus, 0) << DescribeArguments(arguments);
    EXPECT_EQ(result.standardOutput.rfind("\nConnection Faild:\n", 0), 0u)
        << DescribeArguments(arguments) << "\noutput: " << result.standardOutput;
  }
  // Case matters: TEST is a registration with firm code 0, and it fails here.
  const ProcessResult registration = tool.Run({"TEST", "2", "3", "f.pdf"});
  EXPECT_EQ(registration.exitStatus, kFailureExitStatus);
  EXPECT_EQ(registration.standardOutput.find("Connection Faild"), std::string::npos) << registration.standardOutput;
}

// The locale's character set decides where a character starts. In GBK, 0x81
// opens a two-byte character, so "\x81test" is the character 0x81 0x74
// followed by "est" and holds no "test"; after 0x81 0x40 (one character) the
// word stands on its own.
TEST(Arguments, TestWordIsFoundOnlyWhereACharacterOfTheLocaleStarts) {
  ScopedLocale gbk({"zh_CN.GBK", "zh_CN.gbk"});
  VARDOCKET_SKIP_UNLESS_LOCALE(gbk);
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", "DSN=NoSuchDsn"}});
  ProcessOptions options;
  options.environment["LC_ALL"] = *gbk.Installed();
  const struct {
    std::vector<std::string> arguments;
    bool connectionTest;
  } cases[] = {
      {{"\x81test"}, false},
      {{"\x81test", "2", "3", "f.pdf"}, false},
      {{"\x81\x40test"}, true},
      {{"my\x81\x40test", "2", "3", "f.pdf"}, true},
  };
  for (const auto& c : cases) {
    const ProcessResult result = tool.Run(c.arguments, options);
    const bool connectionTest = result.standardOutput.rfind("\nConnection Faild:\n", 0) == 0;
    EXPECT_EQ(connectionTest, c.connectionTest) << DescribeArguments(c.arguments) << "\noutput: " << result.standardOutput;
    EXPECT_EQ(result.exitStatus, c.connectionTest ? 0 : kFailureExitStatus) << DescribeArguments(c.arguments);
    if (c.arguments.size() == 1 && !c.connectionTest) {
      EXPECT_EQ(result.standardOutput, kUsage) << DescribeArguments(c.arguments);
    }
  }
}

}  // namespace
}  // namespace vardocket::testing
