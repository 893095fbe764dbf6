// vardocket-import as a real deployment runs it: a report that never writes
// over a file the run depends on and is put in place only when the run ends,
// document numbers the entity code would misread, stop signals in the middle
// of a run, a settings path that is no file, and texts that are not UTF-8.
// The real program, beside a real vardocket.ini, against each database.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "import_folder.h"
#include "support/live_databases.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class ImportSafetyTest : public LiveImportTest {
 protected:
  long Rows(const std::string& where = "") const {
    return std::stol(*database->Query("SELECT COUNT(*) FROM DOCUMENTS_MNG" + where).at(0).at(0));
  }
  std::string FolderPath(const std::string& name) const { return folder.PathOf(name).string(); }
};

// The progress bar is first drawn a tenth of a second into the run.
constexpr std::chrono::milliseconds kProgressDrawn{150};

// "1,323,<i>,<prefix><i>.pdf,anna,d<i>" for i from 0.
std::string NumberedRecords(int count, const std::string& prefix) {
  std::string csv;
  for (int i = 0; i < count; ++i) {
    csv += "1,323," + std::to_string(i) + "," + prefix + std::to_string(i) + ".pdf,anna,d" + std::to_string(i) + "\n";
  }
  return csv;
}

std::vector<std::string> ReportLines(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(report.substr(start, end - start));
  }
  if (start != report.size()) lines.push_back(report.substr(start));  // a cut line
  return lines;
}

// The files of a folder, by name.
std::vector<std::string> FolderContents(const fs::path& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What depends on files, not on the database: SQLite, whose database is a
// file the report could write over.
class ImportReportTest : public ImportSafetyTest {};

TEST_P(ImportReportTest, IsRefusedWhereItWouldWriteOverWhatTheRunReads) {
  const std::string records = "1,323,1,a.pdf\n1,323,2,b.pdf\n";
  const fs::path input = folder.WriteFile("in.csv", records);
  const fs::path databaseFile = database->DatabaseFile();
  fs::create_hard_link(input, folder.PathOf("hard.csv"));
  fs::create_symlink(databaseFile, folder.PathOf("link.db"));
  const fs::path otherSettings =
      folder.WriteFile("other.ini", "[General]\nConnectionString=" + database->ConnectionString() + "\n");
  fs::create_symlink(otherSettings, folder.PathOf("settings-link.ini"));
  const std::string inputInFolder = (folder.Tool().Path() / "." / "in.csv").string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    fs::path guarded;
    const char* role;
  };
  const Case cases[] = {
      {"the input itself", {"--report", input.string(), input.string()}, input, "the input file"},
      {"the input through ./", {"--report", inputInFolder, input.string()}, input, "the input file"},
      {"a hard link to the input", {"--report", FolderPath("hard.csv"), input.string()}, input, "the input file"},
      {"the database file", {"--report", databaseFile.string(), input.string()}, databaseFile, "the database file"},
      {"a link to the database file", {"--report", FolderPath("link.db"), input.string()}, databaseFile,
       "the database file"},
      {"the settings file beside the program", {"--report", folder.Tool().SettingsPath().string(), input.string()},
       folder.Tool().SettingsPath(), "the settings file"},
      {"the settings file given, through a link",
       {"--settings", otherSettings.string(), "--report", FolderPath("settings-link.ini"), input.string()},
       otherSettings, "the settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = ReadWholeFile(c.guarded);
    const ProcessResult run = folder.Import(c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_THAT(run.standardError, HasSubstr(std::string(" is ") + c.role + "; it is left as it is"));
    EXPECT_EQ(ReadWholeFile(c.guarded), before);
    EXPECT_EQ(Rows(), 0);
  }
  // A database reached through a DSN: SQLite itself names its file.
  const fs::path odbcIni = folder.WriteFile("odbc.ini", "[vardocket-test]\nDriver=SQLite3\nDatabase=" +
                                                           databaseFile.string() + "\n");
  const fs::path dsnSettings = folder.WriteFile("dsn.ini", "[General]\nConnectionString=DSN=vardocket-test\n");
  ProcessOptions withDsn;
  withDsn.environment.emplace("ODBCINI", odbcIni.string());
  const std::string databaseBefore = ReadWholeFile(databaseFile);
  const ProcessResult throughDsn = folder.Import(
      {"--settings", dsnSettings.string(), "--report", FolderPath("link.db"), input.string()}, withDsn);
  EXPECT_EQ(throughDsn.exitStatus, 2) << throughDsn.standardError;
  EXPECT_THAT(throughDsn.standardError, HasSubstr(" is the database file; it is left as it is"));
  EXPECT_EQ(ReadWholeFile(databaseFile), databaseBefore);

  // Standard input that is the report's file.
  const ProcessResult fromStandardInput =
      RunProcess({"/bin/sh", "-c", "exec \"$0\" --report \"$1\" - < \"$1\"", folder.ImportBinary().string(),
                  input.string()});
  EXPECT_EQ(fromStandardInput.exitStatus, 2);
  EXPECT_THAT(fromStandardInput.standardError, HasSubstr(" is the input file"));
  EXPECT_EQ(ReadWholeFile(input), records);
  EXPECT_EQ(Rows(), 0);
}

TEST_P(ImportReportTest, IsPutInPlaceOnlyWhenTheRunEnds) {
  const fs::path input = folder.WriteFile("in.csv", "1,323,1,a.pdf\n1,323,x,b.pdf\n");
  const fs::path report = folder.WriteFile("report.csv", "last run's report\n");
  fs::permissions(report, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::vector<std::string> filesBefore = FolderContents(folder.Tool().Path());

  // A run that never starts leaves last run's report as it was.
  folder.Tool().WriteGeneralSettings({{"ConnectionString", "Driver={No Such Driver}"}});
  const ProcessResult notStarted = folder.Import({"--report", report.string(), input.string()});
  EXPECT_EQ(notStarted.exitStatus, 2);
  EXPECT_EQ(ReadWholeFile(report), "last run's report\n");
  EXPECT_EQ(FolderContents(folder.Tool().Path()), filesBefore);

  // A run that ends replaces it whole, with its permissions, and leaves
  // nothing else behind; through a link, the file it leads to.
  folder.UseDatabase(database->ConnectionString());
  fs::create_symlink(report, folder.PathOf("report-link.csv"));
  const ProcessResult run = folder.Import({"--report", FolderPath("report-link.csv"), input.string()});
  EXPECT_EQ(run.exitStatus, 1) << run.standardError;
  EXPECT_EQ(ReadWholeFile(report),
            "record,outcome,message\r\n1,registered,\r\n2,failed,\"DocNumber is not a number: \"\"x\"\"\"\r\n");
  EXPECT_TRUE(fs::is_symlink(folder.PathOf("report-link.csv")));
  EXPECT_EQ(fs::status(report).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> filesAfter = filesBefore;
  filesAfter.push_back("report-link.csv");
  std::sort(filesAfter.begin(), filesAfter.end());
  EXPECT_EQ(FolderContents(folder.Tool().Path()), filesAfter);
}

// In a folder that everyone may write, with its sticky bit set (as /tmp),
// a report path that is a link another user made is never followed: the
// run does not start, and the file the link leads to stays as it was. The
// caller's own link there is followed.
TEST_P(ImportReportTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link of another user's needs root";
  folder.UseDatabase(database->ConnectionString());
  const fs::path input = folder.WriteFile("in.csv", "1,323,1,a.pdf\n");
  const fs::path notes = folder.WriteFile("notes.txt", "the caller's own notes\n");
  const fs::path shared = folder.PathOf("shared");
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const fs::path planted = shared / "report.csv";
  fs::create_symlink(notes, planted);
  ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);  // nobody's
  const ProcessResult refused = folder.Import({"--report", planted.string(), input.string()});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_THAT(refused.standardError, HasSubstr("cannot write the report " + planted.string() + ": " +
                                               planted.string() + " is a symbolic link that another user (uid 65534)"
                                               " made in the shared folder " + shared.string()));
  EXPECT_EQ(ReadWholeFile(notes), "the caller's own notes\n");
  EXPECT_EQ(database->Query("SELECT COUNT(*) FROM DOCUMENTS_MNG"), (std::vector<SqlRow>{{"0"}}));
  // Made by the caller, the link is followed.
  ASSERT_EQ(lchown(planted.c_str(), geteuid(), getegid()), 0);
  const ProcessResult followed = folder.Import({"--report", planted.string(), input.string()});
  EXPECT_EQ(followed.exitStatus, 0) << followed.standardError;
  EXPECT_EQ(ReadWholeFile(notes), "record,outcome,message\r\n1,registered,\r\n");
}

TEST_P(ImportReportTest, ThatCannotBeWrittenInFullFailsTheRun) {
  const fs::path input = folder.WriteFile("in.csv", "1,323,1,a.pdf\n1,323,2,b.pdf\n");
  const ProcessResult full = folder.Import({"--report", "/dev/full", input.string()});
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_THAT(full.standardError,
              HasSubstr("the report /dev/full could not be written in full (No space left on device)"));
  // Nothing is registered that the report could not tell.
  EXPECT_THAT(full.standardOutput, HasSubstr("0 records in "));
  EXPECT_THAT(full.standardOutput, EndsWith(", 0 failed, 2 not reached\n"));
  EXPECT_EQ(Rows(), 0);

  const ProcessResult noFolder = folder.Import({"--report", FolderPath("missing/report.csv"), input.string()});
  EXPECT_EQ(noFolder.exitStatus, 2);
  EXPECT_THAT(noFolder.standardError, HasSubstr("cannot write the report " + FolderPath("missing/report.csv") +
                                                ": No such file or directory"));
  EXPECT_EQ(Rows(), 0);
}

TEST_P(ImportReportTest, GoesToStandardOutputWithTheSummaryOnStandardError) {
  const fs::path input = folder.WriteFile("in.csv", "1,323,1,a.pdf\n1,323,2,b.pdf\n");
  const ProcessResult dash = folder.Import({"--report", "-", input.string()});
  EXPECT_EQ(dash.exitStatus, 0) << dash.standardError;
  EXPECT_EQ(dash.standardOutput, "record,outcome,message\r\n1,registered,\r\n2,registered,\r\n");
  EXPECT_THAT(dash.standardError, StartsWith("2 records in "));
  EXPECT_THAT(dash.standardError, EndsWith("2 registered, 0 already registered, 0 failed\n"));

  // /dev/stdout while standard output is a file: written there, where the
  // stream stands, not by replacing the file under the shell's redirection.
  const ProcessResult redirected = RunProcess(
      {"/bin/sh", "-c", "echo before > \"$2\"; \"$0\" --report /dev/stdout \"$1\" >> \"$2\"",
       folder.ImportBinary().string(), input.string(), FolderPath("out.txt")},
      [] {
        ProcessOptions options;
        options.environment.emplace("VARDOCKET_PAUSE_MS", "0");
        return options;
      }());
  EXPECT_EQ(redirected.exitStatus, 0) << redirected.standardError;
  EXPECT_EQ(folder.ReadFile("out.txt"),
            "before\nrecord,outcome,message\r\n1,already registered,\r\n2,already registered,\r\n");
  EXPECT_THAT(redirected.standardError, EndsWith("0 registered, 2 already registered, 0 failed\n"));
}

TEST_P(ImportReportTest, AnOptionWhereItsFileNameBelongsIsAUsageError) {
  const fs::path input = folder.WriteFile("in.csv", "1,323,1,a.pdf\n");
  ProcessOptions inFolder;
  inFolder.workingDirectory = folder.Tool().Path().string();
  const std::vector<std::string> filesBefore = FolderContents(folder.Tool().Path());
  const ProcessResult run = folder.Import({"--report", "--jobs", "2", input.string()}, inFolder);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_THAT(run.standardError,
              StartsWith("vardocket-import: option --report needs a value, not the option --jobs\n"));
  EXPECT_EQ(FolderContents(folder.Tool().Path()), filesBefore);
  EXPECT_EQ(Rows(), 0);
}

// Types 322, 323, 325 and 343 make the entity code of the document number's
// value: a number the conversion would read in part, as 0 or clamped fails
// its record; every other type files the document number as its text.
TEST_P(ImportReportTest, FailsADocNumberTheEntityCodeWouldMisread) {
  std::string csv;
  std::string expected = "record,outcome,message\r\n";
  int record = 0;
  for (const std::string type : {"322", "323", "325", "343"}) {
    for (const auto& [number, refusal] : std::vector<std::pair<std::string, std::string>>{
             {"12abc", "is not a number: \"\"12abc\"\""},
             {"abc", "is not a number: \"\"abc\"\""},
             {"", "is not a number: \"\"\"\""},
             {"99999999999", "is out of range: \"\"99999999999\"\""}}) {
      csv += "1," + type + "," + number + ",f" + std::to_string(++record) + ".pdf,u,d,7\n";
      expected += std::to_string(record) + ",failed,\"DocNumber " + refusal + "\"\r\n";
    }
  }
  csv += "1,323, 42 ,whole.pdf,u,d,7\n1,17,12abc,text.pdf\n";
  expected += std::to_string(record + 1) + ",registered,\r\n" + std::to_string(record + 2) + ",registered,\r\n";
  const fs::path input = folder.WriteFile("in.csv", csv);
  const ProcessResult run = folder.Import({"--report", FolderPath("report.csv"), input.string()});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(folder.ReadFile("report.csv"), expected);
  EXPECT_EQ(database->Query("SELECT FILE_NAME, ENT_CODE_VAL FROM DOCUMENTS_MNG ORDER BY FILE_NAME"),
            (std::vector<SqlRow>{{"text.pdf", "12abc"}, {"whole.pdf", "0000000420007"}}));
}

TEST_P(ImportReportTest, ASettingsPathThatIsNoFileIsRefusedAtOnce) {
  const fs::path input = folder.WriteFile("in.csv", "1,323,1,a.pdf\n");
  ASSERT_EQ(mkfifo(FolderPath("fifo.ini").c_str(), 0600), 0);
  fs::create_directory(folder.PathOf("folder.ini"));
  for (const std::string name : {"fifo.ini", "folder.ini", "missing.ini"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<RunningProcess> import = folder.StartImport({"--settings", FolderPath(name), input.string()});
    const std::optional<ProcessResult> run = import->WaitFor(std::chrono::seconds(20));
    ASSERT_TRUE(run) << "still waiting after 20 s";
    EXPECT_EQ(run->exitStatus, 2);
    EXPECT_EQ(run->standardError, "vardocket-import: cannot read the settings file " + FolderPath(name) + "\n");
  }
  EXPECT_EQ(Rows(), 0);
}

// On Linux a field reaches the database as the bytes it is; where a message
// quotes such bytes, the report and standard error show an escape instead, so
// both stay UTF-8. Each database keeps or refuses the bytes in its own way.
TEST_P(ImportSafetyTest, FieldsThatAreNotUtf8AreEscapedWhereShownNeverWhereStored) {
  const std::string csv =
      "1,17,n\xE9,caf\xE9.pdf,\xE9l\xE8ve\n"
      "1,323,caf\xE9,other.pdf\n";
  const fs::path input = folder.WriteFile("in.csv", csv);
  const ProcessResult run = folder.Import({"--report", FolderPath("report.csv"), input.string()});
  EXPECT_EQ(run.exitStatus, 1);
  const std::string report = folder.ReadFile("report.csv");
  EXPECT_THAT(report, HasSubstr("2,failed,\"DocNumber is not a number: \"\"caf\\xE9\"\"\"\r\n"));
  EXPECT_EQ(report.find('\xE9'), std::string::npos) << report;
  EXPECT_EQ(report.find('\xE8'), std::string::npos) << report;
  const std::vector<SqlRow> stored = database->Query("SELECT FILE_NAME, USER_NAME, ENT_CODE_VAL FROM DOCUMENTS_MNG");
  if (GetParam().name == "SQLite") {
    EXPECT_THAT(report, StartsWith("record,outcome,message\r\n1,registered,\r\n"));
    EXPECT_EQ(stored, (std::vector<SqlRow>{{"caf\xE9.pdf", "\xE9l\xE8ve", "n\xE9"}}));
  } else {
    // The server refuses bytes that are no character of its UTF-8 column; its
    // message quotes the statement, escaped here.
    EXPECT_THAT(report, StartsWith("record,outcome,message\r\n1,failed,"));
    EXPECT_THAT(report, HasSubstr("caf\\xE9.pdf"));
    EXPECT_TRUE(stored.empty());
  }

  // Without a report, the failures listed on standard error are escaped too.
  database->CreateDocumentsTable();
  const ProcessResult listed = folder.Import({input.string()});
  EXPECT_THAT(listed.standardError, HasSubstr("record 2 (line 2): DocNumber is not a number: \"caf\\xE9\"\n"));
  EXPECT_EQ(listed.standardError.find('\xE9'), std::string::npos) << listed.standardError;
}

// Sends `number` once the import has committed some batches (and drawn its
// progress bar); the run finishes the batch under way, tells every record,
// clears its progress bar and ends by the signal; a rerun finishes the file.
TEST_P(ImportSafetyTest, AStopSignalEndsTheRunCleanlyAndARerunFinishes) {
  constexpr int kRecords = 200000;
  const fs::path input = folder.WriteFile("in.csv", NumberedRecords(kRecords, "stop"));
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    database->CreateDocumentsTable();
    const std::unique_ptr<RunningProcess> import =
        folder.StartImport({"--progress", "--batch-size", "2000", "--report", FolderPath("report.csv"),
                            input.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Rows() < 10000) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import never committed five batches";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Past the bar's first drawing.
    std::this_thread::sleep_for(kProgressDrawn);
    import->Signal(number);
    const std::optional<ProcessResult> stopped = import->WaitFor(std::chrono::seconds(120));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->terminatingSignal, number) << stopped->standardError;

    // The summary tells what was done and what was not reached.
    std::smatch summary;
    ASSERT_TRUE(std::regex_match(
        stopped->standardOutput, summary,
        std::regex("([0-9]+) records in [^\n]*: ([0-9]+) registered, 0 already registered, 0 failed, ([0-9]+) "
                   "not reached\n")))
        << stopped->standardOutput;
    const long done = std::stol(summary[1]);
    const long notReached = std::stol(summary[3]);
    EXPECT_EQ(std::stol(summary[2]), done);
    EXPECT_EQ(done + notReached, kRecords);
    EXPECT_GT(notReached, 0) << "the run ended before the signal";
    EXPECT_EQ(Rows(), done);
    EXPECT_EQ(done % 2000, 0) << "a batch was cut";
    // The bar was cleared before the message that ends standard error.
    const std::string& errors = stopped->standardError;
    EXPECT_THAT(errors, HasSubstr(" elapsed"));
    EXPECT_THAT(errors.substr(errors.rfind('\r') + 1),
                StartsWith(std::string("vardocket-import: stopped by SIG") + sigabbrev_np(number) + " "));

    // The report: one whole line for each record, the committed ones first.
    const std::vector<std::string> lines = ReportLines(folder.ReadFile("report.csv"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRecords + 1));
    for (long record = 1; record <= kRecords; ++record) {
      const std::string expected = std::to_string(record) + (record <= done ? ",registered," : ",not reached,");
      ASSERT_EQ(lines[record], expected);
    }
    EXPECT_EQ(Rows(" WHERE FILE_NAME = 'stop" + std::to_string(done - 1) + ".pdf'"), 1);

    const ProcessResult rerun = folder.Import({"--report", FolderPath("report.csv"), input.string()});
    EXPECT_EQ(rerun.exitStatus, 0) << rerun.standardError;
    EXPECT_THAT(rerun.standardOutput, HasSubstr(std::to_string(notReached) + " registered, " + std::to_string(done) +
                                                " already registered, 0 failed\n"));
    EXPECT_EQ(Rows(), kRecords);
    EXPECT_EQ(std::stol(*database->Query("SELECT COUNT(DISTINCT FILE_NAME) FROM DOCUMENTS_MNG").at(0).at(0)),
              kRecords);
  }
}

INSTANTIATE_TEST_SUITE_P(Live, ImportSafetyTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

// A second Ctrl-C ends the run at once, in the middle of a batch: no summary,
// whole transactions only, last run's report left as it was.
TEST_P(ImportReportTest, ASecondInterruptEndsAtOnce) {
  constexpr int kRecords = 200000;
  const fs::path input = folder.WriteFile("in.csv", NumberedRecords(kRecords, "twice"));
  const fs::path report = folder.WriteFile("report.csv", "last run's report\n");
  const std::unique_ptr<RunningProcess> import =
      folder.StartImport({"--batch-size", "10000", "--report", report.string(), input.string()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Rows() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import never committed a batch";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  import->Signal(SIGINT);
  // Apart, so that they are two signals, not one pending twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  import->Signal(SIGINT);
  const std::optional<ProcessResult> stopped = import->WaitFor(std::chrono::seconds(60));
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->terminatingSignal, SIGINT);
  EXPECT_EQ(stopped->standardOutput, "");
  EXPECT_EQ(Rows() % 10000, 0);
  EXPECT_LT(Rows(), kRecords);
  EXPECT_EQ(ReadWholeFile(report), "last run's report\n");

  const ProcessResult rerun = folder.Import({input.string()});
  EXPECT_EQ(rerun.exitStatus, 0) << rerun.standardError;
  EXPECT_EQ(Rows(), kRecords);
}

INSTANTIATE_TEST_SUITE_P(Live, ImportReportTest, ::testing::Values(LiveTargets().front()), LiveTargetName);

}  // namespace
}  // namespace vardocket::testing
