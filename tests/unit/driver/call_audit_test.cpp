#include "driver/call_audit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "support/fake_component.h"
#include "support/json_object.h"
#include "support/temp_folder.h"
#include "support/tool_settings.h"

namespace vardocket {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::CaptureShownText;
using testing::FakeComponent;
using testing::ParseJsonObject;
using testing::ReadWholeFile;
using testing::ScopedToolSettings;
using testing::SplitLines;
using testing::TempFolder;

TEST(AuditErrorText, OneLineWithoutTheConnectionStringOrItsPassword) {
  const std::string connection = "DSN=erp;UID=anna;PWD=s3cret";
  const std::string withNul = std::string("DSN=x;UID=u;PWD=pw1") + '\0' + ";PWD=hidden2";
  const struct {
    const char* name;
    std::string message;
    std::string connectionText;
    std::string expected;
  } cases[] = {
      {"failed open",
       "Connection String = DSN=erp;UID=anna;PWD=****\nCADODataBase Error\n\tCode = 80004005\n"
       "\tCode meaning = Unspecified error\n\tSource = drv\n\tDescription = login for s3cret failed\n\nGetLastError = 0\n",
       connection,
       "Connection String = (not logged) | CADODataBase Error | \tCode = 80004005 | \tCode meaning = Unspecified "
       "error | \tSource = drv | \tDescription = login for **** failed | GetLastError = 0"},
      {"the whole string echoed by a driver", "[drv] cannot use 'DSN=erp;UID=anna;PWD=s3cret'\r\n", connection,
       "[drv] cannot use '(not logged)'"},
      {"a decoded text with a NUL", "Connection Faild:\nConnection String = DSN=x;UID=u;PWD=****\n", withNul,
       "Connection Faild: | Connection String = (not logged)"},
      {"a statement", "Error in query, no records Affected from query:\nDELETE FROM T WHERE F = 'it''s'\n\n",
       connection, "Error in query, no records Affected from query: | DELETE FROM T WHERE F = 'it''s'"},
      {"no connection string", "  first  \n\n\t second\t\n", "", "  first   | \t second\t"},
      // A file name's own tab and control character after a line end stay.
      {"a file name with a line end", "Error in query:\nINSERT ... 'F\"}\\\n\t\x01'\n", "",
       "Error in query: | INSERT ... 'F\"}\\ | \t\x01'"},
  };
  for (const auto& c : cases) {
    const std::string text = AuditErrorText(c.message, c.connectionText);
    EXPECT_EQ(text, c.expected) << c.name;
    EXPECT_THAT(text, Not(HasSubstr("s3cret"))) << c.name;
  }
}

// What the line holds for each kind of call, members in their order.
TEST(AddCallMembers, MembersWhereTheCallHasThem) {
  AttachmentRequest request;
  request.firmCode = 1;
  request.docType = 323;
  request.docNumber = "12345";
  request.fileName = "scan.pdf";
  request.userName = "anna";
  request.description = "not logged";
  request.lineNumber = 7;
  CallRecord registration;
  registration.outcome = CallOutcome::kRegistered;
  registration.elapsed = std::chrono::milliseconds(18);
  registration.request = request;
  registration.withEntity = true;
  CallRecord usage;
  usage.outcome = CallOutcome::kUsage;
  usage.exitStatus = -1;
  usage.request = request;
  usage.requestPositions = 2;
  usage.error = "Wrong number of arguments";
  CallRecord test;
  test.outcome = CallOutcome::kConnectionFailed;
  test.error = "Connection Faild:";
  const struct {
    const char* name;
    CallRecord record;
    std::string expected;
  } cases[] = {
      {"registration", registration,
       R"({"outcome":"registered","exit":0,"ms":18,"firm":1,"type":323,"document":"12345","line":7,)"
       R"("entity":"0000123450007","file":"scan.pdf","user":"anna","rollback":false})"},
      {"wrong count", usage,
       R"({"outcome":"usage","exit":-1,"ms":0,"firm":1,"type":323,"rollback":false,)"
       R"("error":"Wrong number of arguments"})"},
      {"connection test", test, R"({"outcome":"connection failed","exit":0,"ms":0,"error":"Connection Faild:"})"},
  };
  for (const auto& c : cases) {
    JsonLine line;
    AddCallMembers(line, c.record);
    EXPECT_EQ(line.Text(), c.expected) << c.name;
  }
}

TEST(CallOutcome, NamesAndFailures) {
  const struct {
    CallOutcome outcome;
    const char* name;
    bool failure;
  } cases[] = {
      {CallOutcome::kRegistered, "registered", false},
      {CallOutcome::kAlreadyRegistered, "already registered", false},
      {CallOutcome::kRolledBack, "rolled back", false},
      {CallOutcome::kNotFound, "not found", true},
      {CallOutcome::kFailed, "failed", true},
      {CallOutcome::kConnectionOk, "connection ok", false},
      {CallOutcome::kConnectionFailed, "connection failed", true},
      {CallOutcome::kUsage, "usage", true},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(CallOutcomeName(c.outcome), c.name);
    EXPECT_EQ(IsFailureOutcome(c.outcome), c.failure) << c.name;
  }
}

// Every path of a call through the scripted component: one line with its
// outcome, and exactly the messages and exit status of the same call
// without a log.
TEST(RunCommandLine, EachPathLeavesOneLineAndShowsWhatItShowsWithoutALog) {
  const std::string settingsBody = "[General]\nConnectionString=DSN=erp;UID=anna;PWD=s3cret\nDetailedLog=1\n";
  const std::vector<std::string> registration = {"V.exe", "1", "323", "12345", "scan.pdf", "anna", "copy", "7"};
  const std::vector<std::string> rollback = {"V.exe", "1", "323", "12345", "scan.pdf", "anna", "/rollback", "7"};
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    long existingRows;
    long recordsAffected;
    std::optional<std::pair<std::string, _com_error>> failure;
    std::string outcome;
    int exitStatus;
  } cases[] = {
      {"new file", registration, 0, 1, std::nullopt, "registered", 0},
      {"file there", registration, 1, 0, std::nullopt, "already registered", 0},
      {"rollback", rollback, 0, 1, std::nullopt, "rolled back", 0},
      {"rollback of nothing", rollback, 0, 0, std::nullopt, "not found", -1},
      {"failing rollback", rollback, 0, 0, std::pair{"Connection.Execute", _com_error(kE_FAIL, "drv", "gone")},
       "failed", -1},
      {"no connection", registration, 0, 0,
       std::pair{"Connection.Open", _com_error(kE_FAIL, "drv", "login for s3cret refused")}, "failed", -1},
      {"error while counting", registration, 0, 0,
       std::pair{"Recordset.RecordCount", _com_error(kE_FAIL, "drv", "lost")}, "failed", -1},
      {"test", {"V.exe", "test"}, 0, 0, std::nullopt, "connection ok", 0},
      {"failing test", {"V.exe", "test"}, 0, 0,
       std::pair{"Connection.Open", _com_error(kE_FAIL, "drv", "login for s3cret refused")}, "connection failed", 0},
      {"no arguments", {"V.exe"}, 0, 0, std::nullopt, "usage", -1},
      {"two arguments", {"V.exe", "1", "323"}, 0, 0, std::nullopt, "usage", -1},
      {"eight arguments", {"V.exe", "1", "323", "12345", "f.pdf", "anna", "copy", "7", "/rollback"}, 0, 0,
       std::nullopt, "usage", -1},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv;
    for (const std::string& argument : c.arguments) argv.push_back(argument.c_str());
    TempFolder logFolder;
    const std::string log = (logFolder.Path() / "audit.log").string();
    struct Run {
      int status = 0;
      std::string shown;
    };
    const auto run = [&](const std::string& settingsText) {
      ScopedToolSettings settings(settingsText);
      FakeComponent fake;
      fake.Script().rows = c.existingRows;
      fake.Script().recordsAffected = c.recordsAffected;
      if (c.failure) fake.FailCall(c.failure->first, c.failure->second);
      Run result;
      result.shown = CaptureShownText(
          [&] { result.status = RunCommandLine(static_cast<int>(argv.size()), argv.data()); });
      return result;
    };
    const Run without = run(settingsBody);
    const Run with = run(settingsBody + "LogFile=" + log + "\n");
    EXPECT_EQ(with.status, c.exitStatus) << c.name;
    EXPECT_EQ(with.status, without.status) << c.name;
    EXPECT_EQ(with.shown, without.shown) << c.name;
    const std::string contents = ReadWholeFile(log);
    const std::vector<std::string> lines = SplitLines(contents);
    ASSERT_EQ(lines.size(), 1u) << c.name << ":\n" << contents;
    const auto line = ParseJsonObject(lines[0]);
    ASSERT_TRUE(line) << c.name << ": " << lines[0];
    EXPECT_EQ(testing::TextMember(*line, "program"), "vardocket") << c.name;
    EXPECT_EQ(testing::TextMember(*line, "outcome"), c.outcome) << c.name;
    EXPECT_EQ(testing::IntegerMember(*line, "exit"), c.exitStatus) << c.name;
    // An error exactly for the failures; never the connection string.
    const bool failure = c.outcome == "not found" || c.outcome == "failed" || c.outcome == "connection failed" ||
                         c.outcome == "usage";
    EXPECT_EQ(line->count("error"), failure ? 1u : 0u) << c.name << ": " << lines[0];
    EXPECT_THAT(contents, Not(HasSubstr("s3cret"))) << c.name;
    EXPECT_THAT(contents, Not(HasSubstr("DSN=erp"))) << c.name;
    EXPECT_EQ(line->count("file"), c.arguments.size() > 4 ? 1u : 0u) << c.name << ": " << lines[0];
  }
}

}  // namespace
}  // namespace vardocket
