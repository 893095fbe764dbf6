// vardocket-import on replicated databases: beside calls racing on its files
// through the other nodes of a Galera cluster, whose certification aborts
// its batches (once even after their COMMIT was answered), and against a
// PostgreSQL primary whose synchronous standby is down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cluster/test_clusters.h"
#include "support/live_databases.h"
#include "support/process.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

using namespace std::chrono_literals;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

long Number(const std::string& connectionString, const std::string& sql) {
  return std::stol(QueryDirect(connectionString, sql).at(0).at(0).value_or("-1"));
}

// A folder with the tool and the import side by side, sharing one settings file.
struct ImportFolder {
  explicit ImportFolder(const SettingsKeys& settings) {
    tool.WriteGeneralSettings(settings);
    std::filesystem::copy_file(VARDOCKET_IMPORT_BINARY, importBinary);
  }

  std::filesystem::path WriteRecords(const std::string& prefix, int count) const {
    std::string csv;
    for (int i = 0; i < count; ++i) {
      csv += "1,323," + std::to_string(i) + "," + prefix + std::to_string(i) + ".pdf,anna,x\n";
    }
    return tool.WriteFile(prefix + ".csv", csv);
  }

  ProcessResult Import(const std::filesystem::path& input, std::vector<std::string> options = {}) const {
    options.insert(options.end(), {"--report", report.string(), input.string()});
    return RunTool(importBinary.string(), options);
  }

  ToolFolder tool;
  std::filesystem::path importBinary = tool.Path() / "vardocket-import";
  std::filesystem::path report = tool.Path() / "report.csv";
};

// The counts of the import's closing summary, "N registered, M already registered, F failed".
struct Summary {
  long registered = -1;
  long alreadyRegistered = -1;
  long failed = -1;
};

Summary SummaryOf(const std::string& output) {
  std::smatch match;
  Summary summary;
  if (std::regex_search(output, match, std::regex(R"((\d+) registered, (\d+) already registered, (\d+) failed)"))) {
    summary = {std::stol(match[1]), std::stol(match[2]), std::stol(match[3])};
  }
  return summary;
}

class GaleraImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARDOCKET_SKIP_ON_PROBLEM(clusters.Problem());
    CreateDocumentsTable(clusters.Galera(1), "mariadb.sql");
  }

  long BruteForceAborts() {
    const std::vector<SqlRow> rows = QueryDirect(
        clusters.Galera(1),
        "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'WSREP_LOCAL_BF_ABORTS'");
    return rows.empty() ? -1 : std::stol(rows.at(0).at(0).value_or("-1"));
  }

  TestClusters clusters;
};

// The import through node 1 while calls through nodes 2 and 3 register some
// of its files: every file is there once on every node, and each is told
// registered exactly once, by the import or by the call that stored it.
TEST_F(GaleraImportTest, AnImportBesideRacingCallsOnOtherNodesLosesNoBatchAndTellsEachFileOnce) {
  // Sized to meet the cluster's aborts: one import of 300,000 records in
  // four, beside 320 calls, lost a batch before its rows were checked.
  constexpr int kRounds = 4;
  constexpr int kRecords = 100000;
  constexpr int kCalls = 200;
  constexpr int kCallsAtOnce = 8;
  ImportFolder import({{"ConnectionString", clusters.Galera(1)}, {"MsgBoxOnError", "0"}});
  ToolFolder node2;
  ToolFolder node3;
  node2.WriteGeneralSettings({{"ConnectionString", clusters.Galera(2)}, {"LogFile", "audit.log"}});
  node3.WriteGeneralSettings({{"ConnectionString", clusters.Galera(3)}, {"LogFile", "audit.log"}});
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string prefix = "galera" + std::to_string(round) + "_";
    const std::filesystem::path input = import.WriteRecords(prefix, kRecords);
    std::filesystem::remove(node2.Path() / "audit.log");
    std::filesystem::remove(node3.Path() / "audit.log");
    const long abortsBefore = BruteForceAborts();
    auto run = std::async(std::launch::async, [&] { return import.Import(input); });
    int failedCalls = 0;
    // The calls' files are spread over the whole file, so that they meet
    // batches not yet sent, batches under way and batches committed.
    for (int first = 0; first < kCalls; first += kCallsAtOnce) {
      std::vector<std::future<ProcessResult>> calls;
      for (int call = first; call < first + kCallsAtOnce && call < kCalls; ++call) {
        const std::string file = prefix + std::to_string(call * (kRecords / kCalls) + round) + ".pdf";
        const ToolFolder& node = call % 2 == 0 ? node2 : node3;
        calls.push_back(std::async(std::launch::async, [&node, file] { return node.Run({"1", "323", "9", file}); }));
      }
      for (std::future<ProcessResult>& call : calls) {
        const ProcessResult result = call.get();
        if (result.exitStatus != 0) {
          ++failedCalls;
          ADD_FAILURE() << result.standardOutput;
        }
      }
    }
    const ProcessResult imported = run.get();
    EXPECT_EQ(imported.exitStatus, 0) << imported.standardError;
    EXPECT_EQ(failedCalls, 0);
    const std::string calls = ReadFile(node2.Path() / "audit.log") + ReadFile(node3.Path() / "audit.log");
    const long registeredByCalls = static_cast<long>(Occurrences(calls, "\"outcome\":\"registered\""));
    const Summary summary = SummaryOf(imported.standardOutput + imported.standardError);
    EXPECT_EQ(summary.failed, 0);
    EXPECT_EQ(summary.registered + summary.alreadyRegistered, kRecords);
    // Each file told registered once: by the import or by a call.
    EXPECT_EQ(summary.registered + registeredByCalls, kRecords);
    const std::string counts = "SELECT COUNT(*), COUNT(DISTINCT FILE_NAME) FROM DOCUMENTS_MNG WHERE FILE_NAME LIKE '" +
                               prefix + "%'";
    for (int node = 1; node <= 3; ++node) {
      EXPECT_EQ(QueryUntil(clusters.Galera(node), counts, {{std::to_string(kRecords), std::to_string(kRecords)}}),
                (std::vector<SqlRow>{{std::to_string(kRecords), std::to_string(kRecords)}}))
          << "node " << node;
    }
    std::cout << "[ figures  ] round " << round << ": import " << imported.elapsed.count() << " ms, "
              << summary.registered << " registered by the import, " << registeredByCalls
              << " by calls, brute-force aborts on node 1: " << BruteForceAborts() - abortsBefore << "\n";
  }
}

class ReplicatedPostgresqlImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARDOCKET_SKIP_ON_PROBLEM(clusters.Problem());
    ASSERT_TRUE(clusters.RunClusterCommand({"pg-reset"}).succeeded);
    CreateDocumentsTable(clusters.PgPrimary(), "postgresql.sql");
  }

  TestClusters clusters;
};

// With the synchronous standby down, the first COMMIT waits until the
// command's time limit and is then not confirmed: the run stops at once,
// that batch not known whether done and the rest not reached. Once the
// standby is back, the same file again finishes the run.
TEST_F(ReplicatedPostgresqlImportTest, AnImportStopsWhenTheSynchronousStandbyDoesNotConfirmItsCommit) {
  constexpr int kRecords = 12000;
  ImportFolder import({{"ConnectionString", clusters.PgHostList()},
                       {"MsgBoxOnError", "0"},
                       {"CommandTimeout", "3"},
                       {"ConnectionTimeout", "5"}});
  const std::filesystem::path input = import.WriteRecords("sync", kRecords);
  ASSERT_TRUE(clusters.RunClusterCommand({"pg-sync", "on"}).succeeded);
  ASSERT_TRUE(clusters.RunClusterCommand({"pg-standby", "stop"}).succeeded);
  // Batches of 5000, so that the file makes three whatever the default.
  const ProcessResult stopped = import.Import(input, {"--batch-size", "5000"});
  std::cout << "[ figures  ] import against a synchronous standby that is down: stopped after "
            << stopped.elapsed.count() << " ms\n";
  EXPECT_THAT(stopped.exitStatus, AnyOf(1, 2));
  EXPECT_LT(stopped.elapsed, 30s);
  EXPECT_THAT(stopped.standardError, HasSubstr("the synchronous standby did not confirm a commit"));
  const std::string report = ReadFile(import.report);
  EXPECT_GT(Occurrences(report, "not known whether done"), 0u);
  EXPECT_GT(Occurrences(report, "not reached"), 0u);
  EXPECT_EQ(Occurrences(report, ",registered"), 0u);
  // Nothing of the run waits on the server any more.
  EXPECT_EQ(Number(clusters.PgPrimary(), "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event = 'SyncRep'"), 0);
  const long stored = Number(clusters.PgPrimary(), "SELECT COUNT(*) FROM DOCUMENTS_MNG");

  ASSERT_TRUE(clusters.RunClusterCommand({"pg-standby", "start"}).succeeded);
  const ProcessResult again = import.Import(input);
  EXPECT_EQ(again.exitStatus, 0) << again.standardError;
  const Summary summary = SummaryOf(again.standardOutput + again.standardError);
  EXPECT_EQ(summary.alreadyRegistered, stored);
  EXPECT_EQ(summary.registered, kRecords - stored);
  EXPECT_EQ(QueryUntil(clusters.PgStandby(), "SELECT COUNT(DISTINCT FILE_NAME) FROM DOCUMENTS_MNG",
                       {{std::to_string(kRecords)}}),
            (std::vector<SqlRow>{{std::to_string(kRecords)}}));
}

}  // namespace
}  // namespace vardocket::testing
