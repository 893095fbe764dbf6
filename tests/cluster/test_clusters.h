// The replicated test databases that scripts/test-clusters.sh starts: a
// PostgreSQL primary with a streaming standby and a three-node Galera
// cluster. Their connection strings, and the script that puts them into a
// chosen state (a standby promoted, a node killed, ...), come from the
// environment its env-clusters.sh exports; without it the tests skip, or
// fail where live databases are required (VARDOCKET_REQUIRE_LIVE=1).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/live_databases.h"

namespace vardocket::testing {

struct ClusterCommandResult {
  bool succeeded = false;
  std::string output;  // standard output and standard error of the script
};

class TestClusters {
 public:
  // Why the clusters cannot be used here (a variable of env-clusters.sh that
  // is not set), or nullopt.
  std::optional<std::string> Problem() const;

  // ODBC connection strings.
  std::string PgPrimary() const;
  std::string PgStandby() const;
  // Both PostgreSQL servers, reaching whichever takes writes.
  std::string PgHostList() const;
  // Node 1, 2 or 3 of the Galera cluster.
  std::string Galera(int node) const;
  std::string GaleraHostList() const;

  // Runs the control command arguments[0] of the script on the clusters'
  // state folder, with the rest of `arguments` after it; it returns once the
  // clusters are in the state it names.
  ClusterCommandResult RunClusterCommand(const std::vector<std::string>& arguments) const;
};

// Runs `sql` on a connection of its own until it returns `expected` or
// `limit` has passed; returns the rows of the last try. What a node shows
// lags behind the others by moments, and a node that is rejoining refuses
// connections meanwhile: such failures are tried again.
std::vector<SqlRow> QueryUntil(const std::string& connectionString, const std::string& sql,
                               const std::vector<SqlRow>& expected,
                               std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace vardocket::testing
