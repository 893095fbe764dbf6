// The audit log as an administrator meets it: the real binary in a folder of
// its own with [General] LogFile (and SystemLog) in its settings file, run
// as a process against each real database; the log read back as JSON lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/json_object.h"
#include "support/live_databases.h"
#include "support/live_tool_test.h"
#include "support/syslog_listener.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

const std::vector<std::string>& kRegistration = kWorkedExampleRegistration;
const std::vector<std::string>& kRollback = kWorkedExampleRollback;
constexpr const char* kLogName = "audit.log";

// The value of the connection string's PWD (or Password) key, or "".
std::string PasswordOf(const std::string& connectionString) {
  static const std::regex key(R"((?:^|;)\s*(?:PWD|Password)\s*=\s*([^;]*))", std::regex::icase);
  std::smatch match;
  return std::regex_search(connectionString, match, key) ? match[1].str() : std::string();
}

std::vector<JsonObject> ParseLines(const std::string& contents) {
  std::vector<JsonObject> objects;
  for (const std::string& line : SplitLines(contents)) {
    auto object = ParseJsonObject(line);
    EXPECT_TRUE(object) << "not one JSON object: " << line;
    if (object) objects.push_back(std::move(*object));
  }
  EXPECT_TRUE(contents.empty() || contents.back() == '\n') << "the last line has no line end";
  return objects;
}

class AuditLogTest : public LiveToolTest {
 protected:
  AuditLogTest() : LiveToolTest("0", {{"LogFile", kLogName}}) {}

  void SetUp() override {
    LiveToolTest::SetUp();
    if (SetUpStopped()) return;
    // SQLite ignores a password, so one is added that must never be logged.
    connectionString = database->ConnectionString();
    if (GetParam().name == "SQLite") connectionString += ";PWD=hunter2";
    password = PasswordOf(connectionString);
    ASSERT_FALSE(password.empty()) << connectionString;
    WriteSettings(connectionString);
  }

  // A string that cannot connect: a wrong password on a server, a folder
  // that does not exist for SQLite.
  std::string FailingConnectionString() const {
    if (GetParam().name == "SQLite") {
      return "Driver=SQLite3;Database=" + (tool.Path() / "missing" / "x.db").string() + ";NoCreat=1;PWD=hunter2";
    }
    return ReplaceConnectionStringValue(connectionString, "PWD", "wrongpw31337", {"Password"});
  }

  std::string Log() const { return ReadWholeFile(tool.Path() / kLogName); }

  std::string connectionString;
  std::string password;
};

TEST_P(AuditLogTest, EachCallLeavesOneLineWithItsOutcome) {
  struct Call {
    std::vector<std::string> arguments;
    bool failingConnection;
    std::string outcome;
    int exitStatus;  // as the process returns it
  };
  const std::vector<Call> calls = {
      {kRegistration, false, "registered", 0},
      {kRegistration, false, "already registered", 0},
      {kRollback, false, "rolled back", 0},
      {kRollback, false, "not found", -1},
      {{"test"}, false, "connection ok", 0},
      {{"test"}, true, "connection failed", 0},
      {kRegistration, true, "failed", -1},
      {{"1", "323"}, false, "usage", -1},
  };
  for (const Call& call : calls) {
    // The detailed log shows the connection string with its password on
    // the console; none of it may reach the log.
    WriteSettings(call.failingConnection ? FailingConnectionString() : connectionString, "1");
    const ProcessResult result = tool.Run(call.arguments);
    EXPECT_EQ(result.exitStatus, call.exitStatus & 0xFF) << call.outcome << ": " << result.standardOutput;
  }
  const std::string contents = Log();
  const std::vector<JsonObject> lines = ParseLines(contents);
  ASSERT_THAT(lines, SizeIs(calls.size())) << contents;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const JsonObject& line = lines[i];
    SCOPED_TRACE(calls[i].outcome + ": " + SplitLines(contents)[i]);
    EXPECT_EQ(TextMember(line, "outcome"), calls[i].outcome);
    EXPECT_EQ(IntegerMember(line, "exit"), calls[i].exitStatus);
    EXPECT_EQ(TextMember(line, "program"), "vardocket");
    EXPECT_TRUE(std::regex_match(TextMember(line, "time"),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")));
    EXPECT_GT(IntegerMember(line, "pid"), 0);
    EXPECT_GE(IntegerMember(line, "ms"), 0);
    const bool failure = calls[i].exitStatus != 0 || calls[i].outcome == "connection failed";
    EXPECT_EQ(line.count("error"), failure ? 1u : 0u);
  }
  // A registration's line names what it did, in the members' order.
  EXPECT_THAT(KeysInLineOrder(SplitLines(contents)[0]),
              ElementsAre("time", "pid", "program", "outcome", "exit", "ms", "firm", "type", "document", "line",
                          "entity", "file", "user", "rollback"));
  EXPECT_EQ(IntegerMember(lines[0], "firm"), 1);
  EXPECT_EQ(IntegerMember(lines[0], "type"), 323);
  EXPECT_EQ(TextMember(lines[0], "document"), "12345");
  EXPECT_EQ(IntegerMember(lines[0], "line"), 7);
  EXPECT_EQ(TextMember(lines[0], "entity"), "0000123450007");
  EXPECT_EQ(TextMember(lines[0], "file"), "scan.pdf");
  EXPECT_EQ(TextMember(lines[0], "user"), "anna");
  EXPECT_FALSE(BooleanMember(lines[0], "rollback"));
  EXPECT_TRUE(BooleanMember(lines[2], "rollback"));
  EXPECT_THAT(TextMember(lines[3], "error"),
              StartsWith("Error in query, no records Affected from query: | DELETE FROM DOCUMENTS_MNG"));
  EXPECT_THAT(TextMember(lines[5], "error"), StartsWith("Connection Faild: | Connection String = (not logged) | "));
  EXPECT_THAT(TextMember(lines[7], "error"), StartsWith("Wrong number of arguments"));
  // Neither password nor connection string, whatever the call showed.
  EXPECT_THAT(contents, AllOf(Not(HasSubstr(password)), Not(HasSubstr("wrongpw31337")),
                              Not(HasSubstr(connectionString)), Not(HasSubstr("Connection String = Driver"))));
}

// Callers at once each leave their own whole line: none cut, none mixed.
TEST_P(AuditLogTest, CallsStartedTogetherLeaveOneWholeLineEach) {
  constexpr int kCallers = 32;
  std::latch start(kCallers);
  std::vector<std::future<ProcessResult>> results;
  for (int caller = 0; caller < kCallers; ++caller) {
    results.push_back(std::async(std::launch::async, [this, &start, caller] {
      start.arrive_and_wait();
      return tool.Run({"1", "323", std::to_string(1000 + caller), "file" + std::to_string(caller) + ".pdf",
                       "caller" + std::to_string(caller), "burst", "1"});
    }));
  }
  for (auto& result : results) EXPECT_EQ(result.get().exitStatus, 0);
  const std::string contents = Log();
  const std::vector<JsonObject> lines = ParseLines(contents);
  ASSERT_THAT(lines, SizeIs(kCallers)) << contents;
  std::set<std::string> files;
  std::set<std::int64_t> pids;
  for (const JsonObject& line : lines) {
    EXPECT_EQ(TextMember(line, "outcome"), "registered");
    // Each line's members belong together: fileN.pdf was registered by callerN.
    const std::string file = TextMember(line, "file");
    EXPECT_EQ("file" + TextMember(line, "user").substr(6) + ".pdf", file);
    files.insert(file);
    pids.insert(IntegerMember(line, "pid"));
  }
  EXPECT_EQ(files.size(), static_cast<std::size_t>(kCallers));
  EXPECT_EQ(pids.size(), static_cast<std::size_t>(kCallers));
  EXPECT_THAT(contents, Not(HasSubstr(password)));
}

INSTANTIATE_TEST_SUITE_P(Live, AuditLogTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

// The tool beside an SQLite database, for what does not depend on the server.
class AuditLogSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database = std::make_unique<LiveDatabase>(LiveTargets().front());
    database->CreateDocumentsTable();
  }
  void WriteSettings(const SettingsKeys& extra) const {
    SettingsKeys keys{{"ConnectionString", database->ConnectionString()}, {"MsgBoxOnError", "0"}};
    keys.insert(keys.end(), extra.begin(), extra.end());
    tool.WriteGeneralSettings(keys);
  }
  long Rows() const { return std::stol(*database->Query("SELECT COUNT(*) FROM DOCUMENTS_MNG").at(0).at(0)); }

  std::unique_ptr<LiveDatabase> database;
  ToolFolder tool;
};

// A log that cannot be written changes nothing: the registration succeeds
// with exit 0 and shows nothing, and a failing call shows exactly what it
// shows without a log, with its exit status.
TEST_F(AuditLogSqliteTest, ALogThatCannotBeWrittenChangesNothing) {
  fs::create_directory(tool.Path() / "a folder");
  const std::string fifo = (tool.Path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A log beyond the process's file size limit (ulimit -f, in KiB).
  tool.WriteFile("big.log", std::string(200 * 1024, 'x'));
  const std::vector<std::string> limitedShell = {"/bin/sh", "-c", "ulimit -f 100 && exec \"$0\" \"$@\""};
  WriteSettings({});
  const ProcessResult failureWithoutLog = tool.Run(kRollback);
  ASSERT_EQ(failureWithoutLog.exitStatus, kFailureExitStatus);
  const struct {
    const char* name;
    std::string logFile;
    bool limitFileSize;
  } cases[] = {
      {"a folder", "a folder", false},
      {"in a missing folder", "missing/audit.log", false},
      {"a full disk", "/dev/full", false},
      {"a FIFO nobody reads", "fifo", false},
      {"over the file size limit", "big.log", true},
  };
  // The system log is switched on too, its socket missing.
  ProcessOptions options;
  options.environment["VARDOCKET_TEST_SYSLOG_SOCKET"] = (tool.Path() / "no-socket").string();
  int registered = 0;
  for (const auto& c : cases) {
    WriteSettings({{"LogFile", c.logFile}, {"SystemLog", "1"}});
    const auto run = [&](const std::vector<std::string>& arguments) {
      if (!c.limitFileSize) return tool.Run(arguments, options);
      std::vector<std::string> wrapped = limitedShell;
      wrapped.push_back(tool.BinaryPath().string());
      wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
      return RunTool(wrapped[0], std::vector<std::string>(wrapped.begin() + 1, wrapped.end()), options);
    };
    const ProcessResult result =
        run({"1", "323", "12345", "file" + std::to_string(registered) + ".pdf", "anna", "copy", "7"});
    EXPECT_EQ(result.terminatingSignal, 0) << c.name;
    EXPECT_EQ(result.exitStatus, 0) << c.name << ": " << result.standardOutput << result.standardError;
    EXPECT_EQ(result.standardOutput, "") << c.name;
    EXPECT_LT(result.elapsed, std::chrono::seconds(10)) << c.name;
    ++registered;
    EXPECT_EQ(Rows(), registered) << c.name;
    const ProcessResult failure = run(kRollback);
    EXPECT_EQ(failure.terminatingSignal, 0) << c.name;
    EXPECT_EQ(failure.exitStatus, kFailureExitStatus) << c.name;
    EXPECT_EQ(failure.standardOutput, failureWithoutLog.standardOutput) << c.name;
  }
  EXPECT_FALSE(fs::exists(tool.Path() / "missing"));
  EXPECT_EQ(fs::file_size(tool.Path() / "big.log"), 200u * 1024u);
}

// A path that starts at the root is taken as it stands, and texts that are
// no UTF-8 reach the line escaped, byte for byte.
TEST_F(AuditLogSqliteTest, RootedPathAndTextsThatAreNoUtf8) {
  TempFolder elsewhere;
  const fs::path log = elsewhere.Path() / "vardocket.log";
  WriteSettings({{"LogFile", log.string()}});
  const std::string latin1File = "M\xfcller \"copy\".pdf";
  ASSERT_EQ(tool.Run({"1", "999", "A-1", latin1File, "J\xf6rg\tB"}).exitStatus, 0);
  const std::string contents = ReadWholeFile(log);
  EXPECT_THAT(contents, HasSubstr(R"("file":"M\u00fcller \"copy\".pdf","user":"J\u00f6rg\tB")")) << contents;
  const std::vector<JsonObject> lines = ParseLines(contents);
  ASSERT_THAT(lines, SizeIs(1));
  EXPECT_EQ(TextMember(lines[0], "entity"), "A-1");
  EXPECT_FALSE(fs::exists(tool.Path() / "vardocket.log"));
}

// SystemLog=1 sends the log's line to the system log: info for a success,
// err for a failure, facility user, ident vardocket, the caller's pid.
TEST_F(AuditLogSqliteTest, SystemLogGetsTheSameLineWithItsPriority) {
  SyslogListener listener;
  ProcessOptions options;
  options.environment["VARDOCKET_TEST_SYSLOG_SOCKET"] = listener.Path();
  WriteSettings({{"LogFile", kLogName}, {"SystemLog", "1"}});
  const struct {
    std::vector<std::string> arguments;
    int exitStatus;
    int priority;  // facility user (1) * 8 + severity
  } cases[] = {
      {kRegistration, 0, 8 + 6},
      {kRollback, 0, 8 + 6},
      {kRollback, kFailureExitStatus, 8 + 3},
      {{"test"}, 0, 8 + 6},
      {{"1"}, kFailureExitStatus, 8 + 3},
  };
  std::vector<std::string> sent;
  for (const auto& c : cases) {
    const ProcessResult result = tool.Run(c.arguments, options);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << DescribeArguments(c.arguments);
    const auto received = listener.Receive();
    ASSERT_TRUE(received) << DescribeArguments(c.arguments);
    const auto record = ParseSyslogRecord(*received);
    ASSERT_TRUE(record) << *received;
    EXPECT_EQ(record->priority, c.priority) << *received;
    EXPECT_EQ(record->ident, "vardocket");
    sent.push_back(record->message);
    const auto line = ParseJsonObject(record->message);
    ASSERT_TRUE(line) << record->message;
    EXPECT_EQ(IntegerMember(*line, "pid"), record->pid);
  }
  EXPECT_EQ(sent, SplitLines(ReadWholeFile(tool.Path() / kLogName)));
  // Without a listener (no such socket) the call goes on as always.
  options.environment["VARDOCKET_TEST_SYSLOG_SOCKET"] = (tool.Path() / "no-socket").string();
  const ProcessResult unheard = tool.Run({"1", "323", "1", "unheard.pdf"}, options);
  EXPECT_EQ(unheard.exitStatus, 0);
  EXPECT_EQ(unheard.standardOutput, "");
}

// The line is in the log once the outcome is known, while the failure's
// message still holds the call (a pause here; a message box nobody closes
// would hold it for good).
TEST_F(AuditLogSqliteTest, TheLineIsWrittenBeforeTheMessageHoldsTheCall) {
  WriteSettings({{"LogFile", kLogName}});
  ProcessOptions options;
  options.environment["VARDOCKET_PAUSE_MS"] = "4000";
  auto call = std::async(std::launch::async, [&] { return tool.Run(kRollback, options); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::string contents;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(tool.Path() / kLogName)) contents = ReadWholeFile(tool.Path() / kLogName);
    if (!contents.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool stillShowing = call.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  const ProcessResult result = call.get();
  EXPECT_TRUE(stillShowing) << "the call ended before its line was found";
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_THAT(result.standardOutput, StartsWith("Error in query, no records Affected from query:\n"));
  ASSERT_THAT(SplitLines(contents), SizeIs(1)) << "no line while the message was shown";
  const auto line = ParseJsonObject(SplitLines(contents)[0]);
  ASSERT_TRUE(line);
  EXPECT_EQ(TextMember(*line, "outcome"), "not found");
  EXPECT_LT(IntegerMember(*line, "ms"), 3000) << "ms counts the message's pause";
}

// vardocket-import leaves one line per run: the file, the counts of its
// mode's outcomes, the records per second, the exit status and the report;
// a run that never started leaves one too.
TEST_F(AuditLogSqliteTest, ImportLeavesOneLinePerRun) {
  const fs::path import = tool.Path() / "vardocket-import";
  fs::copy_file(VARDOCKET_IMPORT_BINARY, import);
  WriteSettings({{"LogFile", kLogName}});
  ASSERT_EQ(tool.Run({"1", "323", "5", "existing.pdf"}).exitStatus, 0);
  const fs::path csv = tool.WriteFile("in.csv", "1,323,1,a.pdf\n1,323,2,existing.pdf\n1,abc,3,c.pdf\n1,323,4,d.pdf\n");
  const fs::path report = tool.Path() / "report.csv";
  const ProcessResult run = RunTool(import.string(), {"--report", report.string(), csv.string()});
  EXPECT_EQ(run.exitStatus, 1) << run.standardError;
  const ProcessResult unstarted = RunTool(import.string(), {(tool.Path() / "missing.csv").string()});
  EXPECT_EQ(unstarted.exitStatus, 2);
  const ProcessResult help = RunTool(import.string(), {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  const ProcessResult misused = RunTool(import.string(), {"--bogus", csv.string()});
  EXPECT_EQ(misused.exitStatus, 2);

  const std::string contents = ReadWholeFile(tool.Path() / kLogName);
  const std::vector<JsonObject> lines = ParseLines(contents);
  // The registration, the run, the runs that never started.
  ASSERT_THAT(lines, SizeIs(4)) << contents;
  const JsonObject& line = lines[1];
  EXPECT_THAT(KeysInLineOrder(SplitLines(contents)[1]),
              ElementsAre("time", "pid", "program", "exit", "ms", "file", "rollback", "report", "records", "counts",
                          "records_per_second"));
  EXPECT_EQ(TextMember(line, "program"), "vardocket-import");
  EXPECT_EQ(IntegerMember(line, "exit"), 1);
  EXPECT_EQ(TextMember(line, "file"), csv.string());
  EXPECT_EQ(TextMember(line, "report"), report.string());
  EXPECT_FALSE(BooleanMember(line, "rollback"));
  EXPECT_EQ(IntegerMember(line, "records"), 4);
  const JsonObject& counts = ObjectMember(line, "counts");
  EXPECT_EQ(IntegerMember(counts, "registered"), 2);
  EXPECT_EQ(IntegerMember(counts, "already registered"), 1);
  EXPECT_EQ(IntegerMember(counts, "failed"), 1);
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_GE(IntegerMember(line, "records_per_second"), 0);
  EXPECT_EQ(TextMember(lines[2], "program"), "vardocket-import");
  EXPECT_EQ(IntegerMember(lines[2], "exit"), 2);
  EXPECT_EQ(TextMember(lines[2], "file"), (tool.Path() / "missing.csv").string());
  EXPECT_EQ(lines[2].count("counts"), 0u);
  // An unknown option: the file it would have read is named all the same.
  EXPECT_EQ(IntegerMember(lines[3], "exit"), 2);
  EXPECT_EQ(TextMember(lines[3], "file"), csv.string());
}

// A line cut short (here by the file size limit, as a full disk cuts it) is
// taken back whole: the next call's line stands alone, and every line of the
// log reads as JSON.
TEST_F(AuditLogSqliteTest, ALineCutShortLeavesNothingBehind) {
  // Whole lines up to 24 bytes short of the limit of `ulimit -f 100` (in
  // /bin/sh, blocks of 512 bytes; the database file stays within it), so
  // that the limit cuts the next line.
  const std::size_t limit = 100 * 512;
  std::string earlier = "{\"earlier\":\"" + std::string(limit - 24 - 15, 'x') + "\"}\n";
  ASSERT_EQ(earlier.size(), limit - 24);
  tool.WriteFile(kLogName, earlier);
  WriteSettings({{"LogFile", kLogName}});
  const ProcessResult cut = RunTool("/bin/sh", {"-c", "ulimit -f 100 && exec \"$0\" \"$@\"",
                                                tool.BinaryPath().string(), "1", "323", "1", "cut.pdf"});
  EXPECT_EQ(cut.exitStatus, 0) << cut.standardOutput;
  EXPECT_EQ(ReadWholeFile(tool.Path() / kLogName), earlier);
  ASSERT_EQ(tool.Run({"1", "323", "2", "whole.pdf"}).exitStatus, 0);
  const std::vector<JsonObject> lines = ParseLines(ReadWholeFile(tool.Path() / kLogName));
  ASSERT_THAT(lines, SizeIs(2));
  EXPECT_EQ(TextMember(lines[1], "file"), "whole.pdf");
}

// Another process holds the database file's lock when the import starts:
// the wait before its first batch is part of the run, in the summary's time
// and in the audit line's ms.
TEST_F(AuditLogSqliteTest, TheImportCountsTheWaitForTheDatabaseInItsTime) {
  const fs::path import = tool.Path() / "vardocket-import";
  fs::copy_file(VARDOCKET_IMPORT_BINARY, import);
  WriteSettings({{"LogFile", kLogName}});
  const fs::path csv = tool.WriteFile("in.csv", "1,323,1,a.pdf\n1,323,2,b.pdf\n");
  RunningProcess holder({"/usr/bin/sqlite3", database->DatabaseFile().string(), "BEGIN EXCLUSIVE;",
                         ".shell sleep 2", "COMMIT;"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const ProcessResult run = RunTool(import.string(), {csv.string()});
  ASSERT_TRUE(holder.WaitFor(std::chrono::seconds(10)).has_value());
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  std::smatch seconds;
  ASSERT_TRUE(std::regex_search(run.standardOutput, seconds, std::regex(R"(2 records in (\d+\.\d) s)")))
      << run.standardOutput;
  EXPECT_GE(std::stod(seconds[1]), 1.5) << run.standardOutput;
  const std::vector<JsonObject> lines = ParseLines(ReadWholeFile(tool.Path() / kLogName));
  ASSERT_THAT(lines, SizeIs(1));
  EXPECT_GE(IntegerMember(lines[0], "ms"), 1500);
}

}  // namespace
}  // namespace vardocket::testing
