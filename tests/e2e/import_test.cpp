// vardocket-import as its users meet it: the real program beside a real
// vardocket and its vardocket.ini, run as a process against each database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "import_folder.h"
#include "support/live_databases.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kColumns = "FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, RMRK";

class ImportTest : public LiveImportTest {
 protected:
  // Orders by FILE_NAME so that two tables filled in different orders can be compared row by row
  // with EXPECT_EQ; the columns are those of kColumns, which leave out LAST_UPD_DATE.
  std::vector<SqlRow> Rows(const LiveDatabase& from) const {
    return from.Query(std::string("SELECT ") + kColumns + " FROM DOCUMENTS_MNG ORDER BY FILE_NAME");
  }
  // Any target not named "SQLite" counts as a server here; the tests branch on it where SQLite
  // stores a text longer than its VARCHAR width and a server refuses it.
  bool IsServer() const { return GetParam().name != "SQLite"; }
};

// Outcomes, traced: record 1 registered; record 2 repeats scan.pdf and record 3 names the row made
// just below, so both are already registered; 4 and 5 fail; 6 depends on the database; 7 is
// registered. That gives SQLite 3/2/2 and a server 2/2/3.
TEST_P(ImportTest, EveryRecordGetsTheOutcomeOfItsVardocketCall) {
  ASSERT_EQ(folder.Tool().Run({"1", "323", "5", "existing.pdf"}).exitStatus, 0);
  // The Description of the last record as it should be stored: the CSV field below with its
  // doubled quotes undone and its CRLF kept inside the text.
  const std::string hostile = "it's \"quoted\" \\back\\slash\\ caf\xC3\xA9 \xE6\x96\x87\r\nnext line";
  const std::string tooLong(1001, 'r');  // RMRK holds 1000
  const std::string csv =
      "\xEF\xBB\xBF" "FirmCode,DocType,DocNumber,FileName,UserName,Description,LineNumber\r\n"
      "1,323,12345,scan.pdf,anna,invoice copy,7\r\n"
      "1,323,12346,scan.pdf,bert,again,1\r\n"
      "1,323,5,existing.pdf\r\n"
      "1,323,99\r\n"
      "1,abc,1,text.pdf\r\n"
      "2,17,A-1,long.pdf,u," + tooLong + "\r\n"
      "3,325,42,\"odd \"\"name\"\".pdf\",\"\xC3\xB8le\",\"" + std::string("it's \"\"quoted\"\" \\back\\slash\\ caf\xC3\xA9 \xE6\x96\x87\r\nnext line") + "\",\r\n";
  folder.WriteFile("in.csv", csv);
  const ProcessResult run = folder.Import({"--report", (folder.Tool().Path() / "report.csv").string(),
                                           (folder.Tool().Path() / "in.csv").string()});
  // Status 1 means the run went through but some record failed; a failure before any record gives
  // 2, as in the connection test.
  EXPECT_EQ(run.exitStatus, 1) << run.standardError;
  const std::string report = folder.ReadFile("report.csv");
  // On a server the tool's own error text is reported, with the INSERT statement quoted after a
  // newline inside the quoted CSV field.
  const std::string longOutcome =
      IsServer() ? "6,failed,\"Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG"
                 : "6,registered,\r\n";
  EXPECT_THAT(report, StartsWith("record,outcome,message\r\n"
                                 "1,registered,\r\n"
                                 "2,already registered,\r\n"
                                 "3,already registered,\r\n"
                                 "4,failed,\"too few fields: 3, FirmCode, DocType, DocNumber and FileName are needed\"\r\n"
                                 "5,failed,\"DocType is not a number: \"\"abc\"\"\"\r\n" +
                                 longOutcome));
  EXPECT_THAT(report, HasSubstr("7,registered,\r\n"));
  const std::string summary = IsServer() ? "2 registered, 2 already registered, 3 failed\n"
                                         : "3 registered, 2 already registered, 2 failed\n";
  EXPECT_THAT(run.standardOutput, ::testing::EndsWith(summary));
  const std::vector<SqlRow> rows = database->Query(
      "SELECT FILE_NAME, USER_NAME, RMRK, ENT_CODE_VAL FROM DOCUMENTS_MNG WHERE FIRM_CODE = 3");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "odd \"name\".pdf");
  EXPECT_EQ(rows[0][1], "\xC3\xB8le");
  EXPECT_EQ(rows[0][2], hostile);
  EXPECT_EQ(rows[0][3], "0000000420001");
  // SQLite holds existing.pdf plus records 1, 6 and 7; a server lacks record 6.
  EXPECT_EQ(Rows(*database).size(), IsServer() ? 3u : 4u);

  // Again: nothing new, every earlier row already registered, failures stay.
  const ProcessResult again = folder.Import({(folder.Tool().Path() / "in.csv").string()});
  // Failures are tried again and still fail, so the status stays 1. Every earlier success,
  // including record 1, is now already registered: 4 on a server, 5 on SQLite.
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_THAT(again.standardOutput, HasSubstr(IsServer() ? "0 registered, 4 already registered, 3 failed"
                                                         : "0 registered, 5 already registered, 2 failed"));
  EXPECT_THAT(again.standardError, HasSubstr("record 4 (line 5): too few fields"));

  // Taken back: what is there is rolled back, the rest not found.
  const ProcessResult back = folder.Import({"--rollback", (folder.Tool().Path() / "in.csv").string()});
  // Record 3 names existing.pdf, so the row made by the tool directly is rolled back too, and the
  // table ends empty.
  EXPECT_THAT(back.standardOutput, HasSubstr("rolled back"));
  EXPECT_EQ(Rows(*database).size(), 0u);
}

TEST_P(ImportTest, ConnectionErrorBeforeAnyRecordEndsWithStatusTwoAndNoPassword) {
  // A password in the connection string, which must not appear on either stream when the
  // connection fails.
  folder.UseDatabase("Driver={No Such Driver};PWD=hunter2");
  folder.WriteFile("in.csv", "1,323,1,a.pdf\n");
  const ProcessResult run = folder.Import({(folder.Tool().Path() / "in.csv").string()});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_THAT(run.standardError, HasSubstr("cannot connect to the database"));
  EXPECT_THAT(run.standardError + run.standardOutput, ::testing::Not(HasSubstr("hunter2")));
}

// A random file whose records repeat file names and carry odd texts.
std::string RandomImportFile(std::mt19937& random, int records) {
  // File names are drawn from f0 to f(records/2 - 1), so they repeat. This needs at least 2
  // records, since records / 2 is a divisor. Texts include an escaped quote, a comma and an empty
  // string, each inside a quoted field.
  std::string csv;
  const std::vector<std::string> texts = {"plain", "it's", "\"\"q\"\"", "a,b", "\xC3\xA9t\xC3\xA9", "back\\slash", ""};
  for (int i = 0; i < records; ++i) {
    const int type = std::vector<int>{322, 323, 325, 343, 17}[random() % 5];
    csv += std::to_string(1 + random() % 3) + "," + std::to_string(type) + "," + std::to_string(random() % 1000) +
           ",\"f" + std::to_string(random() % (records / 2)) + texts[random() % texts.size()] + ".pdf\",\"" +
           texts[random() % texts.size()] + "\",\"" + texts[random() % texts.size()] + "\"," +
           std::to_string(1 + random() % 9) + "\n";
  }
  return csv;
}

// The texts of a CSV field as vardocket receives them as an argument.
std::vector<std::string> SplitSimpleCsvLine(const std::string& line) {
  // Starts with one empty field, so an empty line gives one empty field, and a trailing comma
  // gives a last empty one. For example, "a,""b""",c with the first field quoted splits to {a,"b",
  // c}.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Tested before the plain quote case; otherwise a doubled quote would close the field and open
    // it again, dropping the quote.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      // A comma inside quotes falls through to the else branch and stays part of the field.
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

TEST_P(ImportTest, GivesTheRowsOfOneVardocketCallPerRecord) {
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  const std::string csv = RandomImportFile(random, 40);
  folder.WriteFile("in.csv", csv);
  // A batch size of 7 cuts the 40 records into five full batches and one of 5, so batch edges fall
  // among repeated file names.
  const ProcessResult run = folder.Import({"--batch-size", "7", (folder.Tool().Path() / "in.csv").string()});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;

  // A second database of the same target, filled by one tool call per CSV line, gives the rows the
  // import must match.
  LiveDatabase separate(GetParam());
  separate.CreateDocumentsTable();
  ImportFolder calls;
  calls.UseDatabase(separate.ConnectionString());
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    const ProcessResult call = calls.Tool().Run(SplitSimpleCsvLine(line));
    ASSERT_EQ(call.exitStatus, 0) << line << "\n" << call.standardOutput;
  }
  EXPECT_EQ(Rows(*database), Rows(separate));
}

TEST_P(ImportTest, KilledAnywhereAndRunAgainEndsWithTheRowsOfOneRun) {
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  std::string csv;
  // Enough records that the kill, 20 to 420 ms in, comes while the import
  // still runs on every database.
  const int records = 50000;
  // File names run from file0 to file49899, so the last 100 records repeat the first 100 names.
  // One full run registers 49900 and finds 100 already registered.
  for (int i = 0; i < records; ++i) {
    csv += "1,323," + std::to_string(i) + ",file" + std::to_string(i % (records - 100)) + ".pdf,u,d" +
           std::to_string(i) + "\n";
  }
  const std::filesystem::path input = folder.WriteFile("in.csv", csv);
  // The kill comes between 20 and 419 ms into the run.
  const int delayMs = 20 + static_cast<int>(random() % 400);
  // $0 is the import binary and $1 the input. Its output is discarded, and the script exits 0
  // whatever kill -9 leaves, so the status below only shows that the shell ran.
  const std::string script = "\"$0\" --batch-size 50 \"$1\" >/dev/null 2>&1 & pid=$!; sleep " +
                             std::to_string(delayMs / 1000.0) + "; kill -9 $pid; wait $pid; exit 0";
  const ProcessResult killed = RunProcess({"/bin/sh", "-c", script, folder.ImportBinary().string(), input.string()});
  ASSERT_EQ(killed.exitStatus, 0);
  const std::size_t rowsAfterKill = Rows(*database).size();
  const ProcessResult rerun = folder.Import({input.string()});
  ASSERT_EQ(rerun.exitStatus, 0) << rerun.standardError;
  // Worked example: with 3000 rows left by the killed run, the rerun registers 46900 and finds
  // 3100 already registered.
  EXPECT_THAT(rerun.standardOutput,
              HasSubstr(std::to_string(records - 100 - rowsAfterKill) + " registered, " +
                        std::to_string(100 + rowsAfterKill) + " already registered, 0 failed"))
      << "killed after " << delayMs << " ms";

  // The same file imported once without interruption, on a fresh database of the same target,
  // gives the rows to compare against.
  LiveDatabase uninterrupted(GetParam());
  uninterrupted.CreateDocumentsTable();
  ImportFolder once;
  once.UseDatabase(uninterrupted.ConnectionString());
  once.WriteFile("in.csv", csv);
  ASSERT_EQ(once.Import({(once.Tool().Path() / "in.csv").string()}).exitStatus, 0);
  EXPECT_EQ(Rows(*database), Rows(uninterrupted));
}

TEST_P(ImportTest, JobsGiveTheSameOutcomes) {
  std::string csv;
  // Names f0 to f399, with records 400 to 499 repeating f0 to f99: 400 registered, 100 already
  // registered.
  for (int i = 0; i < 500; ++i) csv += "1,323," + std::to_string(i) + ",f" + std::to_string(i % 400) + ".pdf\n";
  const std::filesystem::path input = folder.WriteFile("in.csv", csv);
  const ProcessResult run = folder.Import({"--jobs", "4", "--batch-size", "30", input.string()});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  // The query below counts rows with DocNumber 0 (000000000 then 0001) or DocNumber 400 to 499
  // (prefix 0000004). Only f0's first record should be among them, giving 1.
  EXPECT_THAT(run.standardOutput, HasSubstr("400 registered, 100 already registered, 0 failed"));
  // The first record of each file name is the one registered.
  EXPECT_EQ(database->Query("SELECT COUNT(*) FROM DOCUMENTS_MNG WHERE ENT_CODE_VAL = '0000000000001'"
                            " OR ENT_CODE_VAL LIKE '0000004%'")[0][0], "1");
}

// A table the tool did not create, whose FILE_NAME compares without regard
// to case and has no unique index: each record's outcome is still that of
// its vardocket call, where the database's comparison decides.
TEST_P(ImportTest, ATableThatMatchesNamesLooselyDecidesAsForTheVardocketCall) {
  // By default SQLite's NOCASE collation is used. MariaDB gets a case-insensitive collation, and
  // PostgreSQL a nondeterministic ICU collation at level 2, which has no DATETIME type, so it uses
  // TIMESTAMP(0).
  std::string looseName = "FILE_NAME VARCHAR(512) COLLATE NOCASE";
  std::string dateType = "DATETIME";
  if (GetParam().name == "MariaDB") {
    looseName = "FILE_NAME VARCHAR(512) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci";
  } else if (GetParam().name == "PostgreSQL") {
    // CREATE COLLATION fails if the name already exists, so it is dropped first.
    database->Execute("DROP COLLATION IF EXISTS vd_ignore_case");
    database->Execute("CREATE COLLATION vd_ignore_case (provider = icu, locale = 'und-u-ks-level2', "
                      "deterministic = false)");
    looseName = "FILE_NAME VARCHAR(512) COLLATE vd_ignore_case";
    dateType = "TIMESTAMP(0)";
  }
  // Replaces the fixture's table with one that has no unique index on FILE_NAME.
  database->Execute("DROP TABLE DOCUMENTS_MNG");
  database->Execute("CREATE TABLE DOCUMENTS_MNG (FIRM_CODE INTEGER, PRMY_TRNS_CLSS INTEGER, ENT_CODE_VAL "
                    "VARCHAR(100), " + looseName + ", USER_NAME VARCHAR(256), LAST_UPD_DATE " + dateType +
                    ", RMRK VARCHAR(1000))");
  struct Step {
    const char* csv;
    const char* report;
  };
  // Step one: NEW.PDF matches new.pdf in the same batch. Step two: Other.PDF matches the other.pdf
  // left by step one. Three rows remain: new.pdf, other.pdf and last.pdf.
  const Step steps[] = {
      // Look-alikes within one batch, none of them in the table yet.
      {"1,323,1,new.pdf\n1,323,2,NEW.PDF\n1,323,3,other.pdf\n",
       "record,outcome,message\r\n1,registered,\r\n2,already registered,\r\n3,registered,\r\n"},
      // A look-alike of a row in the table.
      {"1,323,4,Other.PDF\n1,323,5,last.pdf\n",
       "record,outcome,message\r\n1,already registered,\r\n2,registered,\r\n"},
  };
  // The steps run in order and share the table; the second one depends on the rows of the first.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.csv);
    folder.WriteFile("in.csv", step.csv);
    const ProcessResult run = folder.Import({"--report", (folder.Tool().Path() / "report.csv").string(),
                                             (folder.Tool().Path() / "in.csv").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(folder.ReadFile("report.csv"), step.report);
  }
  EXPECT_EQ(database->Query("SELECT COUNT(*) FROM DOCUMENTS_MNG")[0][0], "3");
}

// Runs every ImportTest case against each live target.
INSTANTIATE_TEST_SUITE_P(Live, ImportTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

// What depends on the terminal or the settings, not the database: SQLite alone.
class ImportOnSqliteTest : public ImportTest {};

TEST_P(ImportOnSqliteTest, TheToolsDetailedLogNeitherPausesNorMixesIn) {
  // DetailedLog is on, to check that the tool's log neither shows up on standard output nor slows
  // the run.
  folder.Tool().WriteGeneralSettings(
      {{"ConnectionString", database->ConnectionString()}, {"MsgBoxOnError", "0"}, {"DetailedLog", "1"}});
  folder.WriteFile("in.csv", "1,323,1,a.pdf\n1,323,2,b.pdf\n1,323,1,a.pdf\n");
  ProcessOptions options;
  // With this variable unset, the tool would pause five seconds, so an elapsed time under five
  // seconds shows that no pause happened.
  options.unsetEnvironment = {"VARDOCKET_PAUSE_MS"};  // the five-second pause of the tool
  const ProcessResult run = folder.Import({(folder.Tool().Path() / "in.csv").string()}, options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_THAT(run.standardOutput, StartsWith("3 records in "));
  EXPECT_LT(run.elapsed, std::chrono::seconds(5));
}

TEST_P(ImportOnSqliteTest, ProgressBarOnlyOnATerminal) {
  std::string csv;
  for (int i = 0; i < 10000; ++i) csv += "1,323," + std::to_string(i) + ",p" + std::to_string(i) + ".pdf\n";
  const std::filesystem::path input = folder.WriteFile("in.csv", csv);
  const std::string command = "'" + folder.ImportBinary().string() + "' --batch-size 20 '" + input.string() + "'";
  // script -q runs the command under a pseudo-terminal and discards its typescript to /dev/null;
  // the terminal's output arrives on standard output.
  const ProcessResult terminal = RunProcess({"/usr/bin/script", "-qc", command, "/dev/null"});
  EXPECT_THAT(terminal.standardOutput, HasSubstr(" records"));
  EXPECT_THAT(terminal.standardOutput, HasSubstr("elapsed"));
  // The terminal run registered all 10000 rows, so the table is made again, letting the plain run
  // register them anew.
  database->CreateDocumentsTable();
  const ProcessResult plain = folder.Import({"--batch-size", "20", input.string()});
  EXPECT_THAT(plain.standardError, ::testing::Not(HasSubstr("elapsed")));
  EXPECT_THAT(plain.standardOutput, HasSubstr("10000 registered"));
}

// A first record that the header rule skips is named on standard error: a
// second byte-order mark hides the number of record 1.
TEST_P(ImportOnSqliteTest, ARecordTakenForAHeaderIsNamed) {
  folder.Tool().WriteGeneralSettings({{"ConnectionString", database->ConnectionString()}, {"MsgBoxOnError", "0"}});
  const std::filesystem::path input =
      folder.WriteFile("in.csv", "\xEF\xBB\xBF\xEF\xBB\xBF" "1,323,1,a.pdf\n1,323,2,b.pdf\n1,323,3,c.pdf\n");
  const ProcessResult run = folder.Import({input.string()});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_THAT(run.standardOutput, StartsWith("2 records in "));
  EXPECT_THAT(run.standardError, HasSubstr("vardocket-import: line 1 was read as a header (its first field does not "
                                           "start with a number) and not imported: \xEF\xBB\xBF" "1,323,1,a.pdf\n"));
  // A file without one says nothing of it.
  database->CreateDocumentsTable();
  const ProcessResult plain = folder.Import({folder.WriteFile("plain.csv", "1,323,1,a.pdf\n").string()});
  EXPECT_THAT(plain.standardError, ::testing::Not(HasSubstr("header")));
}

// The database's disk fills up during the run (a file system of 1 MiB): the
// run stops at the batch that met it, with one message that says so, instead
// of trying every later record alone; the table holds what the report calls
// registered.
TEST_P(ImportOnSqliteTest, AFullDiskStopsTheRunAtTheBatchThatMetIt) {
  const std::filesystem::path disk = folder.PathOf("disk");
  std::filesystem::create_directory(disk);
  // Mounting a 1 MiB tmpfs needs root; without it, the test is skipped.
  if (RunProcess({"/bin/mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk.string()}).exitStatus != 0) {
    GTEST_SKIP() << "no small file system could be mounted here (needs root)";
  }
  // The destructor unmounts on every way out of the test, including a failed ASSERT.
  struct Unmount {
    std::string path;
    ~Unmount() { RunProcess({"/bin/umount", path}); }
  } unmount{disk.string()};
  const std::string databaseFile = (disk / "documents.db").string();
  // The sqlite3 shell builds the schema in a database file on the small disk.
  ASSERT_EQ(RunProcess({"/usr/bin/sqlite3", databaseFile, ".read " + (SchemaDirectory() / "sqlite.sql").string()})
                .exitStatus,
            0);
  folder.Tool().WriteGeneralSettings(
      {{"ConnectionString", "Driver=SQLite3;Database=" + databaseFile + ";NoCreat=1"}, {"MsgBoxOnError", "0"}});
  std::string csv;
  // 40000 records with long names are far more than 1 MiB can hold, so the disk fills during the
  // run.
  for (int i = 0; i < 40000; ++i) {
    csv += "1,323," + std::to_string(i) + ",a_file_name_long_enough_to_fill_the_disk_" + std::to_string(i) + ".pdf\n";
  }
  const std::filesystem::path input = folder.WriteFile("in.csv", csv);
  const std::filesystem::path report = folder.PathOf("report.csv");
  const ProcessResult run = folder.Import({"--batch-size", "1000", "--report", report.string(), input.string()});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(run.standardError, HasSubstr("The import stops: the database cannot store anything now"));
  EXPECT_THAT(run.standardError, HasSubstr("database or disk is full"));
  std::ifstream lines(report);
  std::map<std::string, long> outcomes;
  // Counts each report line by its second field. The header adds to the count under "outcome", and
  // messages after the outcome's closing comma do not matter.
  for (std::string line; std::getline(lines, line);) {
    const std::size_t outcome = line.find(',') + 1;
    ++outcomes[line.substr(outcome, line.find(',', outcome) - outcome)];
  }
  // With a batch size of 1000, the whole batch that met the full disk fails.
  EXPECT_EQ(outcomes["failed"], 1000) << "only the batch that met the full disk fails";
  EXPECT_GT(outcomes["not reached"], 0);
  const std::vector<SqlRow> stored =
      QueryDirect("Driver=SQLite3;Database=" + databaseFile, "SELECT COUNT(*) FROM DOCUMENTS_MNG");
  // A NULL count reads as -1, so it can never equal a count taken from the report.
  EXPECT_EQ(std::stol(stored.at(0).at(0).value_or("-1")), outcomes["registered"]);
}

// Runs on the first live target only.
INSTANTIATE_TEST_SUITE_P(Live, ImportOnSqliteTest, ::testing::Values(LiveTargets().front()), LiveTargetName);

}  // namespace
}  // namespace vardocket::testing
