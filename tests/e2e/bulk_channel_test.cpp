// vardocket-import with and without the product's bulk channel (the
// PostgreSQL COPY through libpq, the SQLite library itself), run as its
// users run it: the same file gives the same report, summary and stored rows
// either way, and a channel that cannot be used is said in one line while
// the import goes on through ODBC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "import_folder.h"
#include "support/live_databases.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kRefusal[] = "channel cannot be used (";

// Texts that COPY's text form, a JSON document or a bound value could
// confuse, a file named twice, a file the table has, and a remark too long
// for its column (which SQLite stores and the servers refuse).
std::string HostileFile() {
  const std::string tooLong(1001, 'r');
  return "FirmCode,DocType,DocNumber,FileName,UserName,Description,LineNumber\n"
         "1,323,1,\"q\"\"uote.pdf\",\"o'brien\",\"say \"\"hi\"\"\",1\n"
         "1,323,2,back\\slash.pdf,u\\v,a\\b\\\\c,2\n"
         "1,323,3,tab\tname.pdf,\"t\tu\",\"x\ty\",3\n"
         "1,323,4,\xF0\x9F\x98\x80.pdf,\xF0\x9F\x98\x80,\xE6\x96\x87 \xF0\x9F\x98\x80,4\n"
         "1,323,5,\\N,\\N,\\N,5\n"
         "1,323,6,empty.pdf,anna,,6\n"
         "1,324,7,q\"uote2.pdf,bert,broken quoting,7\n"
         "1,323,8,empty.pdf,anna,twice in the file,8\n"
         "1,323,9,existing.pdf,anna,in the table,9\n"
         "2,17,10,long.pdf,u," + tooLong + ",1\n"
         "1,325,11,after.pdf,anna,after the long one,1\n";
}

// The summary lines without their time and speed.
std::string Counts(const std::string& summaries) {
  return std::regex_replace(summaries, std::regex(" in [^(\n]*\\([0-9]+ records/s\\)"), "");
}

struct ImportRun {
  std::string report;
  std::string summary;
  std::vector<SqlRow> rows;
};

class BulkChannelTest : public LiveImportTest {
 protected:
  void UseSettings(const std::string& bulkChannel) const {
    folder.Tool().WriteGeneralSettings({{"ConnectionString", database->ConnectionString()},
                                        {"MsgBoxOnError", "0"},
                                        {"ImportBulkChannel", bulkChannel}});
  }

  // The file imported into a table holding existing.pdf alone; `standardError`
  // gets what the import said there.
  ImportRun ImportFresh(const std::string& file, std::string& standardError, ProcessOptions options = {}) const {
    database->CreateDocumentsTable();
    EXPECT_EQ(folder.Tool().Run({"1", "323", "5", "existing.pdf"}).exitStatus, 0);
    const ProcessResult run = folder.Import({"--report", folder.PathOf("report.csv").string(),
                                             folder.PathOf(file).string()}, options);
    standardError = run.standardError;
    return {folder.ReadFile("report.csv"), Counts(run.standardOutput),
            database->Query("SELECT FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, RMRK, "
                            "LAST_UPD_DATE IS NOT NULL FROM DOCUMENTS_MNG ORDER BY FILE_NAME")};
  }
};

// One small hostile file, through the channel and through the ODBC forms,
// first into a table that lacks its files and then again: the same report,
// summary and rows; and no word of a channel where it could be used.
TEST_P(BulkChannelTest, TheChannelAndTheOdbcFormsGiveTheSameReportSummaryAndRows) {
  folder.WriteFile("hostile.csv", HostileFile());
  std::vector<ImportRun> runs;
  for (const std::string setting : {"1", "0"}) {
    SCOPED_TRACE("ImportBulkChannel=" + setting);
    UseSettings(setting);
    std::string standardError;
    runs.push_back(ImportFresh("hostile.csv", standardError));
    EXPECT_THAT(standardError, Not(HasSubstr(kRefusal)));
    const ProcessResult again = folder.Import({folder.PathOf("hostile.csv").string()});
    runs.back().summary += Counts(again.standardOutput);
  }
  EXPECT_EQ(runs[0].report, runs[1].report);
  EXPECT_EQ(runs[0].summary, runs[1].summary);
  EXPECT_EQ(runs[0].rows, runs[1].rows);
  // The file's own rows, stored exactly.
  ASSERT_EQ(runs[0].rows.size(), GetParam().name == "SQLite" ? 9u : 8u);
  const std::vector<SqlRow> named = database->Query(
      "SELECT USER_NAME, RMRK FROM DOCUMENTS_MNG WHERE FILE_NAME IN ('back\\slash.pdf', '\\N', 'empty.pdf') "
      "ORDER BY FILE_NAME");
  ASSERT_EQ(named.size(), 3u);
  EXPECT_EQ(named[0][0], "\\N");
  EXPECT_EQ(named[1][1], "a\\b\\\\c");
  EXPECT_THAT(runs[0].report, HasSubstr("8,already registered,"));
  EXPECT_THAT(runs[0].report, HasSubstr("9,already registered,"));
}

// A PostgreSQL channel that libpq cannot open (here an SSL mode from the
// environment that only libpq takes, on a server without SSL) is said once,
// in one line without the password, and the file is imported through ODBC
// as it is without the channel.
using BulkChannelRefusalTest = BulkChannelTest;

TEST_P(BulkChannelRefusalTest, AChannelThatCannotBeUsedIsSaidOnceAndTheImportGoesThroughOdbc) {
  folder.WriteFile("hostile.csv", HostileFile());
  UseSettings("0");
  std::string odbcError;
  const ImportRun throughOdbc = ImportFresh("hostile.csv", odbcError);
  UseSettings("1");
  ProcessOptions options;
  options.environment.emplace("PGSSLMODE", "require");
  for (const std::string jobs : {"1", "3"}) {
    SCOPED_TRACE("--jobs " + jobs);
    std::string standardError;
    database->CreateDocumentsTable();
    ASSERT_EQ(folder.Tool().Run({"1", "323", "5", "existing.pdf"}).exitStatus, 0);
    const ProcessResult run = folder.Import({"--jobs", jobs, "--report", folder.PathOf("report.csv").string(),
                                             folder.PathOf("hostile.csv").string()}, options);
    const std::string said = run.standardError;
    const std::size_t first = said.find(kRefusal);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(kRefusal, first + 1), std::string::npos) << said;
    EXPECT_THAT(said, HasSubstr("vardocket-import: the PostgreSQL COPY channel cannot be used ("));
    EXPECT_THAT(said, HasSubstr("); the batches go through ODBC\n"));
    std::smatch password;
    const std::string connection = database->ConnectionString();
    ASSERT_TRUE(std::regex_search(connection, password, std::regex("PWD=([^;]+)", std::regex::icase)));
    EXPECT_THAT(said, Not(HasSubstr(password[1].str())));
    EXPECT_EQ(Counts(run.standardOutput), throughOdbc.summary);
    EXPECT_EQ(folder.ReadFile("report.csv"), throughOdbc.report);
    EXPECT_EQ(database->Query("SELECT FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, RMRK, "
                              "LAST_UPD_DATE IS NOT NULL FROM DOCUMENTS_MNG ORDER BY FILE_NAME"),
              throughOdbc.rows);
  }
}

std::vector<LiveTarget> PostgresqlTarget() {
  std::vector<LiveTarget> targets;
  for (LiveTarget& target : LiveTargets()) {
    if (target.name == "PostgreSQL") targets.push_back(std::move(target));
  }
  return targets;
}

INSTANTIATE_TEST_SUITE_P(Live, BulkChannelTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);
INSTANTIATE_TEST_SUITE_P(Live, BulkChannelRefusalTest, ::testing::ValuesIn(PostgresqlTarget()), LiveTargetName);

}  // namespace
}  // namespace vardocket::testing
