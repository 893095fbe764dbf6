#include "audit/audit_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/json_object.h"
#include "support/syslog_listener.h"
#include "support/temp_folder.h"
#include "settings/settings_path.h"
#include "support/tool_settings.h"

namespace vardocket {
namespace {

using ::testing::ElementsAre;
using testing::ParseJsonObject;
using testing::ReadWholeFile;
using testing::ScopedToolSettings;
using testing::SplitLines;
using testing::SyslogListener;

TEST(FormatAuditTime, Iso8601WithMillisecondsAndOffset) {
  const struct {
    LocalTimeParts time;
    std::string expected;
  } cases[] = {
      {{2024, 5, 2, 14, 3, 22, 517, 120}, "2024-05-02T14:03:22.517+02:00"},
      {{2024, 12, 31, 23, 59, 59, 999, 0}, "2024-12-31T23:59:59.999+00:00"},
      {{2024, 1, 1, 0, 0, 0, 0, -300}, "2024-01-01T00:00:00.000-05:00"},
      {{2024, 3, 10, 1, 2, 3, 4, 330}, "2024-03-10T01:02:03.004+05:30"},
      {{2024, 3, 10, 1, 2, 3, 4, -570}, "2024-03-10T01:02:03.004-09:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatAuditTime(c.time), c.expected);
}

TEST(BeginAuditLine, OpensWithTimePidAndProgram) {
  const std::string text = BeginAuditLine("vardocket").Text();
  EXPECT_THAT(testing::KeysInLineOrder(text), ElementsAre("time", "pid", "program")) << text;
  const auto line = ParseJsonObject(text);
  ASSERT_TRUE(line) << text;
  EXPECT_TRUE(std::regex_match(testing::TextMember(*line, "time"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
      << text;
  EXPECT_EQ(testing::IntegerMember(*line, "pid"), getpid());
  EXPECT_EQ(testing::TextMember(*line, "program"), "vardocket");
}

JsonLine ExampleLine(const std::string& outcome) {
  JsonLine line;
  line.AddText("outcome", outcome);
  return line;
}

std::filesystem::path SettingsFolder() { return std::filesystem::path(GetSettingsPath()).parent_path(); }

TEST(AppendAuditLine, AppendsOneWholeLineBesideTheSettingsFile) {
  ScopedToolSettings settings("[General]\nLogFile=audit.log\n");
  const std::filesystem::path log = SettingsFolder() / "audit.log";
  AppendAuditLine(ExampleLine("registered"), false);
  AppendAuditLine(ExampleLine("failed"), true);
  EXPECT_EQ(ReadWholeFile(log), "{\"outcome\":\"registered\"}\n{\"outcome\":\"failed\"}\n");
}

TEST(AppendAuditLine, NoLogFileWritesNothing) {
  for (const char* settingsText : {"[General]\n", "[General]\nLogFile=\n", "[General]\nLogFile=  \n"}) {
    ScopedToolSettings settings(settingsText);
    AppendAuditLine(ExampleLine("registered"), false);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(SettingsFolder())) ++files;
    EXPECT_EQ(files, 1u) << settingsText << "(only the settings file)";
  }
}

// The system log gets the same line, without its line end, as info or err
// of the facility user, under the ident vardocket.
TEST(AppendAuditLine, SystemLogGetsTheSameLineWithItsPriority) {
  SyslogListener listener;
  setenv("VARDOCKET_TEST_SYSLOG_SOCKET", listener.Path().c_str(), 1);
  {
    ScopedToolSettings settings("[General]\nLogFile=audit.log\nSystemLog=1\n");
    const struct {
      bool failure;
      int priority;  // facility user (1) * 8 + severity
    } cases[] = {{false, 8 + 6}, {true, 8 + 3}};
    for (const auto& c : cases) {
      AppendAuditLine(ExampleLine(c.failure ? "failed" : "registered"), c.failure);
      const auto received = listener.Receive();
      ASSERT_TRUE(received) << "failure " << c.failure;
      const auto record = testing::ParseSyslogRecord(*received);
      ASSERT_TRUE(record) << *received;
      EXPECT_EQ(record->priority, c.priority) << *received;
      EXPECT_EQ(record->ident, "vardocket");
      EXPECT_EQ(record->pid, getpid());
      EXPECT_EQ(record->message, ExampleLine(c.failure ? "failed" : "registered").Text());
    }
    const auto lines = SplitLines(ReadWholeFile(SettingsFolder() / "audit.log"));
    EXPECT_THAT(lines, ElementsAre(ExampleLine("registered").Text(), ExampleLine("failed").Text()));
  }
  {
    ScopedToolSettings settings("[General]\nSystemLog=0\n");
    AppendAuditLine(ExampleLine("registered"), false);
    EXPECT_FALSE(listener.Receive(std::chrono::milliseconds(200))) << "SystemLog=0 sent a record";
  }
  unsetenv("VARDOCKET_TEST_SYSLOG_SOCKET");
}

}  // namespace
}  // namespace vardocket
