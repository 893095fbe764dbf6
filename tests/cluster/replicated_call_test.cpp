// The single call on replicated databases, with the real failover: a
// PostgreSQL primary killed while a call waits for its commit to reach the
// standby, a synchronous standby that is down, a standby reached directly,
// and calls racing on one file through different Galera nodes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cluster/test_clusters.h"
#include "support/live_databases.h"
#include "support/process.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

using namespace std::chrono_literals;

// Without a line number, so that its rollback (the same with "/rollback"
// after them) names the same line, the default one.
const std::vector<std::string> kRegister = {"1", "323", "12345", "scan.pdf", "anna"};

std::vector<std::string> RollbackOf(std::vector<std::string> arguments) {
  arguments.push_back("/rollback");
  return arguments;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string CountOf(const std::string& connectionString, const std::string& fileName) {
  const std::vector<SqlRow> rows =
      QueryDirect(connectionString, "SELECT COUNT(*) FROM DOCUMENTS_MNG WHERE FILE_NAME = '" + fileName + "'");
  return rows.at(0).at(0).value_or("NULL");
}

class ReplicatedPostgresqlCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARDOCKET_SKIP_ON_PROBLEM(clusters.Problem());
    ASSERT_TRUE(Control({"pg-reset"}));
    CreateDocumentsTable(clusters.PgPrimary(), "postgresql.sql");
  }

  bool Control(const std::vector<std::string>& arguments) {
    const ClusterCommandResult result = clusters.RunClusterCommand(arguments);
    if (!result.succeeded) ADD_FAILURE() << "cluster control failed: " << result.output;
    return result.succeeded;
  }

  // The tool on the host list, whose every statement waits for the
  // standby to have applied the commit (so that a paused replay holds it),
  // with an audit log.
  void WriteSettings(const std::string& commandTimeout, const std::string& connectionTimeout = "30") {
    tool.WriteGeneralSettings({{"ConnectionString", clusters.PgHostList() + ";ConnSettings={SET synchronous_commit "
                                                                               "TO remote_apply}"},
                               {"CommandTimeout", commandTimeout},
                               {"ConnectionTimeout", connectionTimeout},
                               {"LogFile", "audit.log"}});
  }

  std::string Audit() const { return ReadFile(tool.Path() / "audit.log"); }

  TestClusters clusters;
  ToolFolder tool;
};

// The primary is killed while the call's commit, carried out there and
// already on the standby, waits for the standby to apply it; the standby is
// promoted. The call opens its connection again through the host list and
// finds the table as the new primary has it.
TEST_F(ReplicatedPostgresqlCallTest, AnAnswerLostInAFailoverIsToldAsTheNewPrimaryHasIt) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool registeredBefore;
    const char* outcome;
    const char* rowsAfter;
  } cases[] = {
      {"registration", kRegister, false, "\"outcome\":\"registered\"", "1"},
      {"rollback", RollbackOf(kRegister), true, "\"outcome\":\"rolled back\"", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != &cases[0]) {
      ASSERT_TRUE(Control({"pg-reset"}));
      CreateDocumentsTable(clusters.PgPrimary(), "postgresql.sql");
    }
    WriteSettings("60");
    if (c.registeredBefore) {
      ASSERT_EQ(tool.Run(kRegister).exitStatus, 0);
    }
    ASSERT_TRUE(Control({"pg-sync", "on"}));
    ASSERT_TRUE(Control({"pg-replay", "pause"}));
    ProcessOptions callerOptions;
    callerOptions.environment = {{"VARDOCKET_PAUSE_MS", "0"}};
    const auto started = std::chrono::steady_clock::now();
    RunningProcess caller([&] {
      std::vector<std::string> argv = {tool.BinaryPath().string()};
      argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
      return argv;
    }(), callerOptions);
    // The commit is on the primary and the standby, waiting to be applied.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(Control({"pg-kill-primary"}));
    ASSERT_TRUE(Control({"pg-promote"}));
    const std::optional<ProcessResult> result = caller.WaitFor(60s);
    ASSERT_TRUE(result.has_value()) << "the call did not end";
    EXPECT_EQ(result->exitStatus, 0) << result->standardOutput;
    EXPECT_THAT(result->standardOutput, IsEmpty());
    EXPECT_THAT(Audit(), HasSubstr(c.outcome));
    EXPECT_EQ(CountOf(clusters.PgStandby(), "scan.pdf"), c.rowsAfter);
    std::cout << c.name << ": ended " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - started).count()
              << " ms after it started\n";
  }
}

// With a synchronous standby down, the tool's cancel at CommandTimeout ends
// the commit's wait: the row is stored on the primary alone. That is told,
// with a failure's exit status, and a call again finds the file.
TEST_F(ReplicatedPostgresqlCallTest, ACommitTheStandbyDidNotConfirmIsAFailureAndTheRetryFindsTheFile) {
  WriteSettings("3");
  ASSERT_TRUE(Control({"pg-sync", "on"}));
  ASSERT_TRUE(Control({"pg-standby", "stop"}));
  const ProcessResult first = tool.Run(kRegister);
  EXPECT_EQ(first.exitStatus, 255);
  EXPECT_THAT(first.standardOutput, HasSubstr("Error in query, no records Affected from query:\nINSERT"));
  EXPECT_THAT(first.standardOutput, HasSubstr("canceling wait for synchronous replication"));
  EXPECT_THAT(first.standardOutput, HasSubstr("stored on the primary server, but the synchronous standby has not "
                                              "confirmed it"));
  EXPECT_LT(first.elapsed, 3s + 2500ms);
  EXPECT_THAT(Audit(), HasSubstr("\"outcome\":\"not confirmed\",\"exit\":-1"));
  EXPECT_EQ(CountOf(clusters.PgPrimary(), "scan.pdf"), "1");
  // The file is there: the caller's retry ends as a duplicate does.
  const ProcessResult again = tool.Run(kRegister);
  EXPECT_EQ(again.exitStatus, 0) << again.standardOutput;
  EXPECT_THAT(Audit(), HasSubstr("\"outcome\":\"already registered\""));
  ASSERT_TRUE(Control({"pg-standby", "start"}));
}

TEST_F(ReplicatedPostgresqlCallTest, TheConnectionTestTellsAStandbyTakesNoWrites) {
  tool.WriteGeneralSettings({{"ConnectionString", clusters.PgStandby()}});
  const ProcessResult standby = tool.Run({"test"});
  EXPECT_EQ(standby.exitStatus, 0);
  EXPECT_EQ(standby.standardOutput,
            "\nConnection OK:\nThe database takes no writes: the server is a standby in recovery: it takes writes "
            "only once it is promoted.\n");
  // The host list with target_session_attrs=read-write reaches the primary.
  tool.WriteGeneralSettings({{"ConnectionString", clusters.PgHostList()}});
  const ProcessResult primary = tool.Run({"test"});
  EXPECT_EQ(primary.standardOutput, "\nConnection OK:\n");
}

class GaleraCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VARDOCKET_SKIP_ON_PROBLEM(clusters.Problem());
    CreateDocumentsTable(clusters.Galera(1), "mariadb.sql");
  }

  TestClusters clusters;
};

// Calls on a few file names through two nodes at once: the cluster's
// certification aborts some of them (a deadlock to the client), and each
// such call is tried again or finds the file. Every call ends with 0, and
// every file is there once on every node.
TEST_F(GaleraCallTest, RacingCallsThroughTwoNodesAllEndRegistered) {
  constexpr int kRounds = 3;
  constexpr int kFiles = 12;
  constexpr int kCallsPerFile = 8;
  ToolFolder node2;
  ToolFolder node3;
  node2.WriteGeneralSettings({{"ConnectionString", clusters.Galera(2)}, {"LogFile", "audit.log"}});
  node3.WriteGeneralSettings({{"ConnectionString", clusters.Galera(3)}, {"LogFile", "audit.log"}});
  int failed = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::future<ProcessResult>> calls;
    for (int call = 0; call < kFiles * kCallsPerFile; ++call) {
      const std::string file = "race" + std::to_string(round) + "_" + std::to_string(call % kFiles) + ".pdf";
      const ToolFolder& tool = call % 2 == 0 ? node2 : node3;
      calls.push_back(std::async(std::launch::async, [&tool, file] {
        return tool.Run({"1", "323", "12345", file});
      }));
    }
    for (std::future<ProcessResult>& call : calls) {
      const ProcessResult result = call.get();
      if (result.exitStatus != 0) {
        ++failed;
        ADD_FAILURE() << "round " << round << ": " << result.standardOutput;
      }
    }
  }
  EXPECT_EQ(failed, 0);
  for (int node = 1; node <= 3; ++node) {
    const std::vector<SqlRow> rows = QueryUntil(
        clusters.Galera(node),
        "SELECT COUNT(*), COUNT(DISTINCT FILE_NAME) FROM DOCUMENTS_MNG WHERE FILE_NAME LIKE 'race%'",
        {{std::to_string(kRounds * kFiles), std::to_string(kRounds * kFiles)}});
    EXPECT_EQ(rows, (std::vector<SqlRow>{{std::to_string(kRounds * kFiles), std::to_string(kRounds * kFiles)}}))
        << "node " << node;
  }
  const std::string audit = ReadFile(node2.Path() / "audit.log") + ReadFile(node3.Path() / "audit.log");
  std::cout << "calls that registered their file: "
            << [&] {
                 std::size_t count = 0;
                 for (std::size_t at = 0; (at = audit.find("\"outcome\":\"registered\"", at)) != std::string::npos;
                      ++at) {
                   ++count;
                 }
                 return count;
               }()
            << " of " << kRounds * kFiles * kCallsPerFile << "\n";
}

// Two writers wait behind a third's uncommitted row of the same file; it is
// rolled back, and the two deadlock on the unique index: the server fails
// one of them. A call that is the one failed tries again and finds the
// other's row. Which one the server picks varies; every call ends with 0.
TEST_F(GaleraCallTest, ACallThatLosesADeadlockEndsAsTheTableSays) {
  constexpr int kTries = 6;
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", clusters.Galera(2)}, {"LogFile", "audit.log"}});
  const auto insertOf = [](const std::string& file, const std::string& entity) {
    return "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME) VALUES (1, 323, '" + entity +
           "', '" + file + "')";
  };
  int otherWriterKept = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt));
    const std::string file = "deadlock" + std::to_string(attempt) + ".pdf";
    auto holder = std::make_unique<HeldTransaction>(clusters.Galera(2));
    holder->Execute(insertOf(file, "held"));
    ProcessOptions options;
    options.environment = {{"VARDOCKET_PAUSE_MS", "0"}};
    RunningProcess call({tool.BinaryPath().string(), "1", "323", "5", file}, options);
    std::this_thread::sleep_for(400ms);
    auto other = std::async(std::launch::async, [&] {
      try {
        ExecuteDirect(clusters.Galera(2), insertOf(file, "other"));
        return true;
      } catch (const std::runtime_error&) {
        return false;
      }
    });
    std::this_thread::sleep_for(400ms);
    holder.reset();  // rolled back: the two waiting meet
    const std::optional<ProcessResult> result = call.WaitFor(30s);
    const bool otherStored = other.get();
    ASSERT_TRUE(result.has_value()) << "the call did not end";
    EXPECT_EQ(result->exitStatus, 0) << result->standardOutput;
    EXPECT_EQ(CountOf(clusters.Galera(2), file), "1");
    if (otherStored) ++otherWriterKept;
  }
  std::cout << "[ figures  ] tries in which the server failed the call's INSERT (the other writer's row stood): "
            << otherWriterKept << " of " << kTries << "\n";
}

TEST_F(GaleraCallTest, TheConnectionTestTellsANodeThatIsNotReady) {
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", clusters.Galera(1)}});
  ASSERT_EQ(tool.Run({"test"}).standardOutput, "\nConnection OK:\n");
  // Node 1 alone, without the other two gone in order, is no primary
  // component and takes nothing.
  ASSERT_TRUE(clusters.RunClusterCommand({"galera-node", "2", "kill"}).succeeded);
  ASSERT_TRUE(clusters.RunClusterCommand({"galera-node", "3", "kill"}).succeeded);
  std::this_thread::sleep_for(8s);
  const ProcessResult alone = tool.Run({"test"});
  EXPECT_EQ(alone.exitStatus, 0);
  EXPECT_THAT(alone.standardOutput, HasSubstr("\nConnection OK:\n"));
  EXPECT_THAT(alone.standardOutput, HasSubstr("takes no writes"));
  ASSERT_TRUE(clusters.RunClusterCommand({"galera-recover"}).succeeded);
}

}  // namespace
}  // namespace vardocket::testing
