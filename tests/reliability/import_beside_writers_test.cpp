// vardocket-import beside the other writers of a live system: vardocket calls
// of the business application on an SQLite file, and a second import of
// overlapping files on the same database. Every process ends well, with one
// row per file name; the durations are printed as figures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/live_databases.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::HasSubstr;

// Finds a live target by name and throws std::runtime_error if LiveTargets() has none, so a test
// picks its database without relying on its position in the list.
LiveTarget Target(const std::string& name) {
  for (const LiveTarget& target : LiveTargets()) {
    if (target.name == name) return target;
  }
  throw std::runtime_error("no live target " + name);
}

// `what` is spliced into the SQL as a single aggregate expression, such as COUNT(*), and the first
// cell of the first row is parsed as a long.
long Count(const LiveDatabase& database, const std::string& what) {
  return std::stol(*database.Query("SELECT " + what + " FROM DOCUMENTS_MNG").at(0).at(0));
}

// Records `first` to `last` (inclusive, counting down when last < first) of
// file names `prefix<i>.pdf`.
std::string Records(int first, int last, const std::string& prefix, const std::string& user) {
  std::string csv;
  // The loop appends before it checks `i == last`, so both ends are included and first == last
  // gives one record; Records(3, 1, "p", "u") yields p3.pdf, p2.pdf, p1.pdf in that order.
  const int step = last >= first ? 1 : -1;
  for (int i = first;; i += step) {
    // One CSV line per number: firm 1, class 323, the number as the entity value, `prefix<i>.pdf`,
    // the user and the remark "beside".
    csv += "1,323," + std::to_string(i) + "," + prefix + std::to_string(i) + ".pdf," + user + ",beside\n";
    if (i == last) break;
  }
  return csv;
}

class ImportBesideWritersTest : public ::testing::Test {
 protected:
  // The skip macro can only return from Install, so every test checks HasFatalFailure() and
  // IsSkipped() right after calling it.
  void Install(const LiveTarget& target) {
    VARDOCKET_SKIP_UNLESS_LIVE(target);
    database = std::make_unique<LiveDatabase>(target);
    database->CreateDocumentsTable();
    tool.WriteGeneralSettings({{"ConnectionString", database->ConnectionString()}, {"MsgBoxOnError", "0"}});
    importBinary = tool.Path() / "vardocket-import";
    // The import binary is copied into the tool's own folder, beside the settings just written.
    std::filesystem::copy_file(VARDOCKET_IMPORT_BINARY, importBinary);
  }
  std::future<ProcessResult> StartImport(const std::filesystem::path& input) {
    // `input` is captured by value, so the path outlives the caller's temporary while the import
    // runs on its own thread.
    return std::async(std::launch::async, [this, input] {
      return RunTool(importBinary.string(), {"--no-progress", input.string()});
    });
  }

  ToolFolder tool;
  std::unique_ptr<LiveDatabase> database;
  std::filesystem::path importBinary;
};

TEST_F(ImportBesideWritersTest, CallsBesideAnSqliteImportEachTakeTheirTurn) {
  Install(Target("SQLite"));
  if (HasFatalFailure() || IsSkipped()) return;
  // 300,000 records keep the import busy while 50 single calls, 10 ms apart, run one after
  // another; their elapsed times become the printed figures.
  constexpr int kRecords = 300000;
  constexpr int kCalls = 50;
  auto import = StartImport(tool.WriteFile("in.csv", Records(0, kRecords - 1, "bulk", "anna")));
  std::vector<long> durations;
  for (int call = 0; call < kCalls; ++call) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const ProcessResult result = tool.Run({"1", "323", std::to_string(call), "call" + std::to_string(call) + ".pdf"});
    EXPECT_EQ(result.exitStatus, 0) << "call " << call << ": " << result.standardOutput;
    durations.push_back(static_cast<long>(result.elapsed.count()));
  }
  const ProcessResult imported = import.get();
  EXPECT_EQ(imported.exitStatus, 0) << imported.standardError;
  EXPECT_THAT(imported.standardOutput, HasSubstr(std::to_string(kRecords) + " registered, 0 already registered, 0 failed"));
  // File names bulk<i> and call<i> never coincide, so every record and every call adds exactly one
  // row.
  EXPECT_EQ(Count(*database, "COUNT(*)"), kRecords + kCalls);
  // After sorting, index kCalls / 2 = 25 holds the median and back() holds the worst time.
  std::sort(durations.begin(), durations.end());
  std::cout << "[ figures  ] " << kCalls << " calls beside an import of " << kRecords << " records ("
            << imported.elapsed.count() << " ms): median " << durations[kCalls / 2] << " ms, worst "
            << durations.back() << " ms\n";
}

TEST_F(ImportBesideWritersTest, TwoSqliteImportsOfOverlappingFilesBothFinish) {
  Install(Target("SQLite"));
  if (HasFatalFailure() || IsSkipped()) return;
  // 0..119999 upwards and 159999..40000 downwards: 80,000 names in common.
  auto first = StartImport(tool.WriteFile("a.csv", Records(0, 119999, "shared", "anna")));
  // Counting down, the second import reaches the shared range 40000..119999 from the opposite end;
  // the union 0..159999 holds 160,000 names.
  auto second = StartImport(tool.WriteFile("b.csv", Records(159999, 40000, "shared", "bob")));
  const ProcessResult a = first.get();
  const ProcessResult b = second.get();
  EXPECT_EQ(a.exitStatus, 0) << a.standardError;
  EXPECT_EQ(b.exitStatus, 0) << b.standardError;
  EXPECT_EQ(Count(*database, "COUNT(*)"), 160000);
  // Equal totals and distinct counts mean every shared name was stored once, by whichever import
  // got there first.
  EXPECT_EQ(Count(*database, "COUNT(DISTINCT FILE_NAME)"), 160000);
}

TEST_F(ImportBesideWritersTest, TwoPostgresqlImportsOfOverlappingFilesWaitInsteadOfDeadlocking) {
  Install(Target("PostgreSQL"));
  if (HasFatalFailure() || IsSkipped()) return;
  auto deadlocks = [&] {
    // A per-database counter of deadlocks the server resolved, read before and after the
    // overlapping runs.
    return std::stol(*database->Query("SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()")
                          .at(0)
                          .at(0));
  };
  // Files in opposite orders: without one order of locking, each run's
  // batches wait for rows the other holds.
  const auto alonePath = tool.WriteFile("alone.csv", Records(0, 59999, "alone", "anna"));
  // This run of distinct names finishes before deadlocksBefore is read, and its time is the
  // baseline for the figures.
  const ProcessResult alone = StartImport(alonePath).get();
  ASSERT_EQ(alone.exitStatus, 0) << alone.standardError;
  const long deadlocksBefore = deadlocks();
  auto first = StartImport(tool.WriteFile("a.csv", Records(0, 59999, "shared", "anna")));
  // 89999 down to 30000 is 60,000 records overlapping 30000..59999, so the shared names are
  // 0..89999, 90,000 in all, besides the 60,000 "alone" rows.
  auto second = StartImport(tool.WriteFile("b.csv", Records(89999, 30000, "shared", "bob")));
  const ProcessResult a = first.get();
  const ProcessResult b = second.get();
  EXPECT_EQ(a.exitStatus, 0) << a.standardError;
  EXPECT_EQ(b.exitStatus, 0) << b.standardError;
  EXPECT_EQ(Count(*database, "COUNT(*)"), 60000 + 90000);
  EXPECT_EQ(Count(*database, "COUNT(DISTINCT FILE_NAME)"), 60000 + 90000);
  // The statistics reach the view once the sessions have ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // An unchanged counter means neither import's session was ended as a deadlock victim.
  EXPECT_EQ(deadlocks(), deadlocksBefore);
  std::cout << "[ figures  ] one PostgreSQL import of 60,000 records alone " << alone.elapsed.count()
            << " ms; two overlapping at once " << std::max(a.elapsed, b.elapsed).count() << " ms\n";
}

}  // namespace
}  // namespace vardocket::testing
