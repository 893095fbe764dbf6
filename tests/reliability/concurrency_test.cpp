// Bursts of calls as a batch import makes them: many real processes of the
// tool at the same moment against one database, each on its own connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/live_databases.h"
#include "support/live_tool_test.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;


// How the callers of one burst ended.
struct BurstOutcome {
  int succeeded = 0;
  int failed = 0;
  int deadlocked = 0;  // of the failed: victims the server chose to end a deadlock
};

class ConcurrencyTest : public LiveToolTest {
 protected:
  static constexpr int kCallers = 64;
  static std::string Caller(int caller) { return "caller" + std::to_string(caller); }

  // Starts kCallers processes that register the same new file, all released
  // at once; runs `meanwhile` while they run; checks how each one ended.
  // Whoever finds the file, in its check or after its INSERT lost the race
  // on the unique index, ends as a duplicate does: exit 0, nothing shown.
  // `deadlockVictimsAllowed`: a caller that the server ends as a deadlock
  // victim may fail with that message (see the staged test).
  template <typename Meanwhile>
  BurstOutcome RunBurst(Meanwhile meanwhile, bool deadlockVictimsAllowed = false) {
    std::latch start(kCallers);
    std::vector<std::future<ProcessResult>> calls;
    for (int caller = 0; caller < kCallers; ++caller) {
      calls.push_back(std::async(std::launch::async, [this, &start, caller] {
        start.arrive_and_wait();
        return tool.Run({"1", "323", "12345", "scan.pdf", Caller(caller), kBurstRemark, "7"});
      }));
    }
    meanwhile();
    BurstOutcome outcome;
    for (int caller = 0; caller < kCallers; ++caller) {
      const ProcessResult result = calls[caller].get();
      SCOPED_TRACE(Caller(caller) + " printed:\n" + result.standardOutput);
      EXPECT_EQ(result.terminatingSignal, 0);
      EXPECT_EQ(result.standardError, "");
      const bool deadlockVictim = result.exitStatus == kFailureExitStatus &&
                                  result.standardOutput.find("Deadlock found") != std::string::npos &&
                                  result.standardOutput.rfind("Error in query, no records Affected from query:\n"
                                                              "INSERT INTO DOCUMENTS_MNG ", 0) == 0;
      if (!(deadlockVictimsAllowed && deadlockVictim)) {
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardOutput, "");
      }
      ++(result.exitStatus == 0 ? outcome.succeeded : outcome.failed);
      if (deadlockVictim) ++outcome.deadlocked;
    }
    std::cout << "[          ] " << GetParam().name << ": " << kCallers << " callers of one new file, "
              << outcome.succeeded << " exited 0, " << outcome.failed << " failed (" << outcome.deadlocked
              << " as deadlock victims), "
              << database->Query("SELECT COUNT(*) FROM DOCUMENTS_MNG").at(0).at(0).value_or("?") << " row(s)\n";
    return outcome;
  }

  // Until every caller of the burst is seen waiting in its INSERT on the
  // server. The INSERT runs as a prepared statement, so the server shows its
  // text with placeholders: the callers are told from other sessions by the
  // database they use (MariaDB) or by waiting for a lock (PostgreSQL, where
  // tests share one database). SQLite shows nobody what a connection waits
  // for; there the callers get a few seconds to reach it.
  void WaitForWaitingInserts() const {
    std::string count;
    if (GetParam().name == "PostgreSQL") {
      count = "SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE 'INSERT INTO DOCUMENTS_MNG %' "
              "AND wait_event_type = 'Lock'";
    } else if (GetParam().name == "MariaDB") {
      count = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'INSERT INTO DOCUMENTS_MNG %' "
              "AND DB = DATABASE()";
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
      seen = database->Query(count).at(0).at(0).value_or("0");
      if (std::stoi(seen) >= kCallers) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "only " << seen << " of " << kCallers << " callers reached their INSERT within a minute";
  }

  void ExpectOneRowByACaller() const {
    const auto rows = database->Query(
        "SELECT FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, RMRK, LAST_UPD_DATE FROM DOCUMENTS_MNG");
    ASSERT_EQ(rows.size(), 1u);
    const SqlRow& row = rows[0];
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1], "323");
    EXPECT_EQ(row[2], "0000123450007");
    EXPECT_EQ(row[3], "scan.pdf");
    std::vector<SqlValue> callers;
    for (int caller = 0; caller < kCallers; ++caller) callers.emplace_back(Caller(caller));
    EXPECT_THAT(callers, ::testing::Contains(row[4]));
    EXPECT_EQ(row[5], kBurstRemark);
    EXPECT_TRUE(row[6].has_value()) << "LAST_UPD_DATE is NULL";
  }

  static constexpr const char* kBurstRemark = "burst of callers";
};

TEST_P(ConcurrencyTest, SixtyFourCallersOfOneNewFileAtOnceAllSucceedWithExactlyOneRow) {
  const BurstOutcome outcome = RunBurst([] {});
  EXPECT_EQ(outcome.succeeded, kCallers);
  ExpectOneRowByACaller();
}

TEST_P(ConcurrencyTest, SixtyFourCallersAllPastTheDuplicateCheckAllSucceedWithExactlyOneRow) {
  // The worst case of a burst, staged: another writer holds an uncommitted row
  // for the same file, so every caller finds nothing in its duplicate check
  // and then waits in its INSERT. When that writer rolls back, all of them
  // compete for the one place in the unique index: one wins, and every other
  // one, refused by the index, finds the winner's row and succeeds too.
  // MariaDB (InnoDB) is the exception: each waiter holds a shared lock on the
  // released index entry and then wants it exclusively, so the server ends
  // all but one of them as deadlock victims (40001). Their INSERT failed for
  // a reason other than the unique index, and stays a failure.
  auto held = std::make_unique<HeldTransaction>(database->ConnectionString());
  held->Execute(
      "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
      "VALUES (9, 323, '0000123450007', 'scan.pdf', 'held', '2026-01-01 00:00:00', 'held')");
  const BurstOutcome outcome = RunBurst([&] {
    // Whatever happens, the held row goes, or the callers would wait for ever.
    try {
      WaitForWaitingInserts();
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    held.reset();  // rolls back
  }, /*deadlockVictimsAllowed=*/GetParam().name == "MariaDB");
  EXPECT_EQ(outcome.succeeded + outcome.deadlocked, kCallers);
  EXPECT_GE(outcome.succeeded, 1);
  ExpectOneRowByACaller();
}

TEST_P(ConcurrencyTest, EightWorkersRegisterAThousandDistinctFiles) {
  constexpr int kFiles = 1000;
  constexpr int kWorkers = 8;
  const auto fileName = [](int file) {
    char name[32];
    std::snprintf(name, sizeof name, "import-%04d.pdf", file);
    return std::string(name);
  };

  std::atomic<int> next{0};
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kWorkers; ++worker) {
    workers.emplace_back([&, worker] {
      for (int file = next++; file < kFiles; file = next++) {
        const ProcessResult result =
            tool.Run({"3", "325", std::to_string(file), fileName(file), "worker" + std::to_string(worker), "batch", "1"});
        if (result.exitStatus != 0 || result.terminatingSignal != 0 || !result.standardOutput.empty()) {
          std::lock_guard<std::mutex> lock(failuresMutex);
          failures.push_back(fileName(file) + ": exit " + std::to_string(result.exitStatus) + ", signal " +
                             std::to_string(result.terminatingSignal) + ", printed:\n" + result.standardOutput);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_THAT(failures, IsEmpty());

  std::vector<SqlRow> expected;
  for (int file = 0; file < kFiles; ++file) {
    char entityCode[32];
    std::snprintf(entityCode, sizeof entityCode, "%09d0001", file);
    expected.push_back({fileName(file), std::string(entityCode), "batch"});
  }
  EXPECT_THAT(database->Query("SELECT FILE_NAME, ENT_CODE_VAL, RMRK FROM DOCUMENTS_MNG ORDER BY FILE_NAME"),
              ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Live, ConcurrencyTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

}  // namespace
}  // namespace vardocket::testing
