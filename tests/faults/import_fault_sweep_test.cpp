// Every call that the ODBC component makes during a small import (three
// batches, a file already in the table, a file named twice, a record the
// database refuses and one refused before it), failed in turn with the real
// SQLite driver behind it. Whatever call fails, each record ends once in the
// report, the table holds what the report says and nothing more, and a
// rerun without the fault finishes the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "import/import_options.h"
#include "import/import_program.h"
#include "support/live_databases.h"
#include "support/odbc_faults.h"
#include "support/temp_folder.h"
#include "support/tool_settings.h"

namespace vardocket::testing {
namespace {

// Record number (from 1) and file name of each line of the input.
const std::vector<std::string> kFiles = {"a.pdf",       "b.pdf", "existing.pdf", "c.pdf",
                                         "a.pdf",       "refused.pdf", "d.pdf",  "bad.pdf",
                                         "e.pdf",       "f.pdf", "g.pdf",        "h.pdf"};
const std::set<std::string> kNeverStored = {"refused.pdf", "bad.pdf"};

// The fields of each line of the CSV file at `path` (quoted fields may hold
// line ends and doubled quotes); nothing when there is no such file.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\n') {
      lines.push_back(std::move(fields));
      fields.assign(1, "");
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return lines;
}

// Each call fails with an error of two kinds and, where a driver could
// answer it (see the registration's sweep), with SQL_NO_DATA.
std::vector<OdbcFaultPlan> PlansForCall(unsigned long call, const std::string& name) {
  std::vector<OdbcFaultPlan> plans = {{call, OdbcFault::kError, "HY000"}, {call, OdbcFault::kError, "08S01"}};
  if (name != "SQLExecute" && name != "SQLExecDirect") plans.push_back({call, OdbcFault::kNoData, "HY000"});
  return plans;
}

std::string Input() {
  std::string csv = "FirmCode,DocType,DocNumber,FileName\n";
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    csv += (kFiles[i] == "bad.pdf" ? "1,abc," : "1,323,") + std::to_string(100 + i) + "," + kFiles[i] + "\n";
  }
  return csv;
}

class ImportFaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    database = std::make_unique<LiveDatabase>(LiveTargets().front());
    settingsPath = (folder.Path() / "import.ini").string();
    inputPath = (folder.Path() / "in.csv").string();
    reportPath = (folder.Path() / "report.csv").string();
    std::ofstream(inputPath) << Input();
  }

  // `channelSetting` is one more line of the settings file.
  void WriteSettings(const std::string& channelSetting) const {
    std::ofstream(settingsPath) << "[General]\nConnectionString=" << database->ConnectionString()
                                << "\nConnectionTimeout=2\nCommandTimeout=5\n" << channelSetting << "\n";
  }

  void ResetTable() const {
    database->CreateDocumentsTable();
    database->Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON DOCUMENTS_MNG WHEN NEW.FILE_NAME = 'refused.pdf' "
        "BEGIN SELECT RAISE(ABORT, 'this file is refused'); END");
    database->Execute(
        "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME) "
        "VALUES (1, 323, '0000000050001', 'existing.pdf')");
  }

  int Import() const {
    const char* const arguments[] = {"vardocket-import", "--settings",   settingsPath.c_str(), "--report",
                                     reportPath.c_str(), "--batch-size", "4",                  "--no-progress",
                                     inputPath.c_str()};
    int status = -1;
    const std::string shown = CaptureShownText([&] { status = RunImportProgram(9, arguments); });
    return status;
  }

  std::multiset<std::string> StoredFiles() const {
    std::multiset<std::string> files;
    for (const SqlRow& row : database->Query("SELECT FILE_NAME FROM DOCUMENTS_MNG")) files.insert(*row[0]);
    return files;
  }

  // Outcome by record number, from the report; each number seen once.
  std::map<int, std::string> ReportedOutcomes(const std::string& what) const {
    std::map<int, std::string> outcomes;
    const std::vector<std::vector<std::string>> lines = ReadCsv(reportPath);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].size() != 3) {
        ADD_FAILURE() << what << ": report line of " << lines[i].size() << " fields";
        continue;
      }
      const int record = std::stoi(lines[i][0]);
      EXPECT_TRUE(record >= 1 && record <= static_cast<int>(kFiles.size())) << what << ": record " << record;
      EXPECT_EQ(outcomes.count(record), 0U) << what << ": record " << record << " reported twice";
      outcomes[record] = lines[i][1];
    }
    return outcomes;
  }

  void SweepEveryCall();

  TempFolder folder;
  std::unique_ptr<LiveDatabase> database;
  std::string settingsPath;
  std::string inputPath;
  std::string reportPath;
};

// The report against the table: registered and already registered files are
// stored, failed and not reached ones are not (unless stored for another
// record), and nothing is stored that the report does not account for.
void ExpectReportMatchesTable(const std::map<int, std::string>& outcomes, const std::multiset<std::string>& stored,
                              const std::string& what) {
  std::set<std::string> accounted = {"existing.pdf"};
  for (const auto& [record, outcome] : outcomes) {
    const std::string& file = kFiles.at(static_cast<std::size_t>(record - 1));
    if (outcome == "registered" || outcome == "already registered") {
      EXPECT_EQ(stored.count(file), 1U) << what << ": record " << record << " " << outcome << " but not stored";
      accounted.insert(file);
    }
  }
  for (const std::string& file : stored) {
    EXPECT_EQ(stored.count(file), 1U) << what << ": " << file << " stored twice";
    EXPECT_EQ(kNeverStored.count(file), 0U) << what << ": " << file << " stored";
    EXPECT_EQ(accounted.count(file), 1U) << what << ": " << file << " stored, but reported failed or not reached";
  }
}

// Every ODBC call of a run, failed in turn, with the batches on ODBC and
// through the database's own bulk channel (where its calls are not the
// ODBC ones: those left are the connection's, the checks', the single
// records').
TEST_F(ImportFaultSweep, EveryRecordEndsOnceAndARerunFinishesTheFile) {
  for (const std::string channelSetting : {"ImportBulkChannel=0", "ImportBulkChannel=1"}) {
    SCOPED_TRACE(channelSetting);
    WriteSettings(channelSetting);
    SweepEveryCall();
  }
}

void ImportFaultSweep::SweepEveryCall() {
  std::vector<std::string> calls;
  {
    ResetTable();
    const ScopedOdbcFaults counting;
    EXPECT_EQ(Import(), kImportSomeFailed);
    calls = counting.Calls();
  }
  ASSERT_GT(calls.size(), 30U);
  const std::multiset<std::string> finished = StoredFiles();
  EXPECT_EQ(finished.size(), 9U);
  int failedCalls = 0;
  for (unsigned long call = 1; call <= calls.size(); ++call) {
    for (const OdbcFaultPlan& plan : PlansForCall(call, calls[call - 1])) {
      const std::string what = "call " + std::to_string(call) + " (" + calls[call - 1] + ") fails as " +
                               (plan.fault == OdbcFault::kNoData ? std::string("no data") : plan.sqlState);
      ResetTable();
      std::remove(reportPath.c_str());
      int status = -1;
      {
        const ScopedOdbcFaults faults(plan);
        status = Import();
        failedCalls += faults.Fired() ? 1 : 0;
      }
      EXPECT_TRUE(status == kImportAllDone || status == kImportSomeFailed || status == kImportNotStarted)
          << what << ": exit status " << status;
      const std::map<int, std::string> outcomes = ReportedOutcomes(what);
      if (status != kImportNotStarted) {
        EXPECT_EQ(outcomes.size(), kFiles.size()) << what << ": not every record reported";
      }
      ExpectReportMatchesTable(outcomes, StoredFiles(), what);
      EXPECT_EQ(Import(), kImportSomeFailed) << what << ": the rerun";
      EXPECT_EQ(StoredFiles(), finished) << what << ": the rerun did not finish the file";
    }
  }
  std::printf("%zu calls, %d runs with a fault\n", calls.size(), failedCalls);
  RecordProperty("failed_calls", failedCalls);
}

}  // namespace
}  // namespace vardocket::testing
