// A database server of one test's own, started with scripts/test-servers.sh in
// a private state folder on free ports (or those that
// VARDOCKET_PRIVATE_MARIADB_PORT and VARDOCKET_PRIVATE_POSTGRESQL_PORT name),
// so that the test may stop it and start it again without disturbing the
// shared servers that other tests use.
//
// The script needs root (the servers run as `mysql` and `postgres`); where it
// cannot start a server, Start() says why and the test skips, or fails when
// live databases are required.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vardocket::testing {

class TempFolder;

class PrivateServer {
 public:
  enum class Kind { MariaDB, PostgreSQL };

  // Chooses the ports and the state folder; starts nothing yet.
  explicit PrivateServer(Kind kind);
  // Stops the server and removes its data.
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  // Starts the server, or starts it again on the same port with the same data.
  // Returns nullopt once it accepts connections, otherwise what went wrong.
  std::optional<std::string> Start();
  // Stops the server; sessions still open are ended by the server's own
  // shutdown (fast shutdown for PostgreSQL). Throws when the script fails.
  void Stop();

  // The server's processes (for PostgreSQL the postmaster and its children),
  // for a test that freezes the server with SIGSTOP. Empty when it is not
  // running.
  std::vector<int> ProcessIds() const;

  // The ODBC connection string of the server's test database (valid after the
  // first successful Start).
  const std::string& ConnectionString() const { return connectionString; }
  // Drops DOCUMENTS_MNG in the test database and creates it anew from
  // `schemaFile` of schema/; returns ConnectionString().
  const std::string& WithFreshDocumentsTable(const std::string& schemaFile) const;
  // MariaDB only: an ODBC connection string for the server's root user over
  // its socket (which the system's root user may use), for server-wide
  // settings that the test user may not change.
  std::string RootConnectionString() const;

 private:
  std::string RunScript(const std::string& command) const;

  Kind kind;
  std::unique_ptr<TempFolder> folder;
  std::string stateFolder;
  int mariadbPort = 0;
  int postgresqlPort = 0;
  std::string connectionString;
};

}  // namespace vardocket::testing
