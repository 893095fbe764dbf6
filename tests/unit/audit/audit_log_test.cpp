/*
 * Checks the audit timestamp format, the members each line opens with, and where AppendAuditLine
 * sends a line under different LogFile and SystemLog settings. ScopedToolSettings writes a
 * settings file for each scope. Lines go to a file named relative to that file's folder, to a
 * local syslog listener, or to both. The tests read them back and parse each line as one JSON
 * object. Append records whether the composing callback ran, which shows that nothing is composed
 * when there is no destination.
 */
#include "audit/audit_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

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

// Each case gives date, time, milliseconds and the offset from UTC in minutes: 120 gives +02:00,
// 330 gives +05:30, -570 gives -09:30 with the sign on the whole offset, and 4 ms prints as .004.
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
  // The order of keys is checked on the raw text, before the line is parsed.
  EXPECT_THAT(testing::KeysInLineOrder(text), ElementsAre("time", "pid", "program")) << text;
  const auto line = ParseJsonObject(text);
  ASSERT_TRUE(line) << text;
  EXPECT_TRUE(std::regex_match(testing::TextMember(*line, "time"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
      << text;
  // The pid member is the test process's own id.
  EXPECT_EQ(testing::IntegerMember(*line, "pid"), getpid());
  EXPECT_EQ(testing::TextMember(*line, "program"), "vardocket");
}

// Appends a line whose own member is "outcome"; true when it was composed.
bool Append(const std::string& outcome, bool failure) {
  // Turns true only if AppendAuditLine calls the callback, which it does not do without a
  // destination.
  bool composed = false;
  AppendAuditLine("vardocket", failure, [&](JsonLine& line) {
    composed = true;
    line.AddText("outcome", outcome);
  });
  return composed;
}

// The folder holding the settings file; LogFile=audit.log is found there.
std::filesystem::path SettingsFolder() { return std::filesystem::path(GetSettingsPath()).parent_path(); }

// The "outcome" of each line of `contents`; every line must be one object
// that opens with time, pid and program.
std::vector<std::string> Outcomes(const std::string& contents) {
  std::vector<std::string> outcomes;
  for (const std::string& text : SplitLines(contents)) {
    // EXPECT rather than ASSERT, so a bad line is reported and the remaining lines are still read;
    // a line that doesn't parse adds no outcome.
    EXPECT_THAT(testing::KeysInLineOrder(text), ElementsAre("time", "pid", "program", "outcome")) << text;
    const auto line = ParseJsonObject(text);
    if (line) outcomes.push_back(testing::TextMember(*line, "outcome"));
  }
  return outcomes;
}

TEST(AppendAuditLine, AppendsOneWholeLineBesideTheSettingsFile) {
  ScopedToolSettings settings("[General]\nLogFile=audit.log\n");
  EXPECT_TRUE(Append("registered", false));
  EXPECT_TRUE(Append("failed", true));
  const std::string contents = ReadWholeFile(SettingsFolder() / "audit.log");
  EXPECT_THAT(Outcomes(contents), ElementsAre("registered", "failed"));
  // The file ends with a line end, so its last line is whole.
  EXPECT_EQ(contents.back(), '\n');
}

// Without a destination nothing is composed (no time zone read, no clock)
// and no file made.
TEST(AppendAuditLine, NoDestinationComposesAndWritesNothing) {
  // Missing keys, an empty LogFile with SystemLog=0, and a LogFile of only spaces all count as no
  // destination.
  for (const char* settingsText : {"[General]\n", "[General]\nLogFile=\nSystemLog=0\n", "[General]\nLogFile=  \n"}) {
    ScopedToolSettings settings(settingsText);
    EXPECT_FALSE(Append("registered", false)) << settingsText;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(SettingsFolder())) ++files;
    // Counting the folder's entries shows that no log file was made.
    EXPECT_EQ(files, 1u) << settingsText << "(only the settings file)";
  }
}

// The system log gets the same line, without its line end, as info or err
// of the facility user, under the ident vardocket.
TEST(AppendAuditLine, SystemLogGetsTheSameLineWithItsPriority) {
  SyslogListener listener;
  // The listener's socket path is given through this variable for the rest of the test.
  setenv("VARDOCKET_TEST_SYSLOG_SOCKET", listener.Path().c_str(), 1);
  {
    ScopedToolSettings settings("[General]\nLogFile=audit.log\nSystemLog=1\n");
    const struct {
      bool failure;
      int priority;  // facility user (1) * 8 + severity
    } cases[] = {{false, 8 + 6}, {true, 8 + 3}};
    std::vector<std::string> sent;
    for (const auto& c : cases) {
      Append(c.failure ? "failed" : "registered", c.failure);
      const auto received = listener.Receive();
      ASSERT_TRUE(received) << "failure " << c.failure;
      const auto record = testing::ParseSyslogRecord(*received);
      ASSERT_TRUE(record) << *received;
      EXPECT_EQ(record->priority, c.priority) << *received;
      EXPECT_EQ(record->ident, "vardocket");
      EXPECT_EQ(record->pid, getpid());
      sent.push_back(record->message);
    }
    // The messages match the file's lines one for one, so syslog gets the same text without its
    // line end.
    EXPECT_EQ(sent, SplitLines(ReadWholeFile(SettingsFolder() / "audit.log")));
  }
  {
    // The system log alone: no file, the line still composed and sent.
    ScopedToolSettings settings("[General]\nSystemLog=1\n");
    EXPECT_TRUE(Append("registered", false));
    EXPECT_TRUE(listener.Receive());
  }
  {
    ScopedToolSettings settings("[General]\nSystemLog=0\nLogFile=audit.log\n");
    Append("registered", false);
    // Nothing received within 200 ms is taken as no record sent.
    EXPECT_FALSE(listener.Receive(std::chrono::milliseconds(200))) << "SystemLog=0 sent a record";
  }
  unsetenv("VARDOCKET_TEST_SYSLOG_SOCKET");
}

}  // namespace
}  // namespace vardocket
