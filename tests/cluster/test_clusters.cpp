/*
 * Reads the replicated test databases' connection strings, control script and state folder from
 * environment variables, treating an empty value as unset. Problem reports the first missing
 * variable so a test can skip before any accessor throws runtime_error. RunClusterCommand runs the
 * script through bash with a five-minute kill limit and folds its output into one text. QueryUntil
 * polls a query every 200 ms until its rows match or the limit passes, retrying failed connections
 * meanwhile.
 */
#include "cluster/test_clusters.h"

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/process.h"

namespace vardocket::testing {
namespace {

// What env-clusters.sh exports.
constexpr const char* kVariables[] = {
    "VARDOCKET_TEST_PG_PRIMARY",      "VARDOCKET_TEST_PG_STANDBY", "VARDOCKET_TEST_PG_HOSTLIST",
    "VARDOCKET_TEST_GALERA_1",        "VARDOCKET_TEST_GALERA_2",   "VARDOCKET_TEST_GALERA_3",
    "VARDOCKET_TEST_GALERA_HOSTLIST", "VARDOCKET_CLUSTER_SCRIPT",  "VARDOCKET_CLUSTER_STATE",
};

// A variable exported as an empty text counts as missing, both in Problem and in the accessors.
const char* ValueOf(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

// Callers check Problem() first; a test that did not gets a clear failure.
std::string Required(const char* name) {
  const char* value = ValueOf(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

// A whole control command (a node's snapshot transfer, a bootstrap) takes
// seconds; only a script that hangs reaches this.
constexpr std::chrono::minutes kCommandLimit{5};

}  // namespace

std::optional<std::string> TestClusters::Problem() const {
  for (const char* name : kVariables) {
    if (ValueOf(name) == nullptr) {
      return std::string("the test clusters are not available: ") + name +
             " is not set (source the env-clusters.sh written by scripts/test-clusters.sh start STATE_DIR)";
    }
  }
  return std::nullopt;
}

std::string TestClusters::PgPrimary() const { return Required("VARDOCKET_TEST_PG_PRIMARY"); }

std::string TestClusters::PgStandby() const { return Required("VARDOCKET_TEST_PG_STANDBY"); }

std::string TestClusters::PgHostList() const { return Required("VARDOCKET_TEST_PG_HOSTLIST"); }

std::string TestClusters::Galera(int node) const {
  if (node < 1 || node > 3) throw std::invalid_argument("no Galera node " + std::to_string(node));
  // The node is checked before the environment is read: node 2 reads VARDOCKET_TEST_GALERA_2,
  // while 0 or 4 throws invalid_argument.
  return Required(("VARDOCKET_TEST_GALERA_" + std::to_string(node)).c_str());
}

std::string TestClusters::GaleraHostList() const { return Required("VARDOCKET_TEST_GALERA_HOSTLIST"); }

ClusterCommandResult TestClusters::RunClusterCommand(const std::vector<std::string>& arguments) const {
  if (arguments.empty()) throw std::invalid_argument("RunClusterCommand needs a command");
  // The state folder goes between the command and its own arguments: {"pg-sync", "on"} runs bash
  // SCRIPT pg-sync STATE on.
  std::vector<std::string> argv = {"/bin/bash", Required("VARDOCKET_CLUSTER_SCRIPT"), arguments[0],
                                   Required("VARDOCKET_CLUSTER_STATE")};
  argv.insert(argv.end(), arguments.begin() + 1, arguments.end());
  ProcessOptions options;
  options.killAfter = kCommandLimit;
  const ProcessResult result = RunProcess(argv, options);
  std::string output = result.standardOutput + result.standardError;
  if (result.terminatingSignal != 0) {
    output += "(ended by signal " + std::to_string(result.terminatingSignal) + ")";
  }
  // A script killed at the limit ends by signal, so success needs both a zero exit status and no
  // signal.
  return {result.exitStatus == 0 && result.terminatingSignal == 0, output};
}

std::vector<SqlRow> QueryUntil(const std::string& connectionString, const std::string& sql,
                               const std::vector<SqlRow>& expected, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::vector<SqlRow> rows;
    bool answered = true;
    try {
      rows = QueryDirect(connectionString, sql);
    } catch (const std::runtime_error&) {
      answered = false;
      // Before the deadline a refused or failed query is tried again; after it, the error reaches
      // the caller.
      if (std::chrono::steady_clock::now() >= deadline) throw;
    }
    // Past the deadline the last answered rows are returned even if they differ, so the caller's
    // comparison shows what the node had.
    if (answered && (rows == expected || std::chrono::steady_clock::now() >= deadline)) return rows;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace vardocket::testing
