// The live databases that tests run against, taken from the environment:
//   SQLite      always: a fresh database file in a temporary folder
//   MariaDB     VARDOCKET_TEST_MARIADB     (an ODBC connection string)
//   PostgreSQL  VARDOCKET_TEST_POSTGRESQL  (an ODBC connection string)
// scripts/test-servers.sh starts private servers and writes these variables
// into its env.sh. A server whose variable is missing skips its tests, or
// fails them when VARDOCKET_REQUIRE_LIVE=1 (in CI a missing database must
// fail the run).
//
// A LiveDatabase belongs to one test: SQLite gets a new file; on a server the
// test gets a database (MariaDB) or schema (PostgreSQL) of its own, created on
// construction and dropped when the object goes, so tests may run in parallel
// against the same server. ConnectionString() leads there.
//
// The helpers that run SQL here call ODBC directly, never the tool's own
// data-access layer, so what they see is independent of it. They send SQL as
// it stands (no SYSDATE rewrite); on MariaDB/MySQL they switch on
// NO_BACKSLASH_ESCAPES, so that a text quoted with QuoteSqlText means itself
// (only its quotes doubled) whatever the server's mode.
//
// Tests against every target share one fixture for this: LiveTest
// (live_test.h), or LiveToolTest (live_tool_test.h) for the real tool.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vardocket::testing {

struct LiveTarget {
  std::string name;                 // "SQLite", "MariaDB", "PostgreSQL"
  std::string environmentVariable;  // "" for SQLite
  std::string schemaFile;           // the file in schema/: "sqlite.sql", ...
};

std::vector<LiveTarget> LiveTargets();
std::string LiveTargetName(const ::testing::TestParamInfo<LiveTarget>& info);
void PrintTo(const LiveTarget& target, std::ostream* out);

// Why `target` cannot be reached in this environment, or nullopt.
std::optional<std::string> LiveTargetUnavailable(const LiveTarget& target);
// True when VARDOCKET_REQUIRE_LIVE=1: unreachable targets fail instead of skipping.
bool LiveDatabasesRequired();

// In a test body or SetUp: skips the test (or fails it, when live databases
// are required) when `target` cannot be reached.
#define VARDOCKET_SKIP_UNLESS_LIVE(target) VARDOCKET_SKIP_ON_PROBLEM(::vardocket::testing::LiveTargetUnavailable(target))

// Skips the test when `problem`, an optional message, holds one (a server
// that could not be started, say), or fails it where live databases are
// required (VARDOCKET_REQUIRE_LIVE=1).
#define VARDOCKET_SKIP_ON_PROBLEM(problem)                                                 \
  do {                                                                                     \
    const auto vardocketProblem = (problem);                                               \
    if (vardocketProblem) {                                                                \
      if (::vardocket::testing::LiveDatabasesRequired()) FAIL() << *vardocketProblem;      \
      GTEST_SKIP() << *vardocketProblem;                                                   \
    }                                                                                      \
  } while (0)

// A value read back as text (the driver's own conversion); nullopt for NULL.
using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

class TempFolder;

class LiveDatabase {
 public:
  // REQUIRES: LiveTargetUnavailable(target) is nullopt.
  // Throws std::runtime_error when the private database cannot be made.
  explicit LiveDatabase(const LiveTarget& target);
  ~LiveDatabase();
  LiveDatabase(const LiveDatabase&) = delete;
  LiveDatabase& operator=(const LiveDatabase&) = delete;

  const LiveTarget& Target() const { return target; }
  // The ODBC connection string of this test's own database.
  const std::string& ConnectionString() const { return connectionString; }
  // The database file for SQLite; empty for servers.
  const std::filesystem::path& DatabaseFile() const { return databaseFile; }

  // Drops DOCUMENTS_MNG and creates it anew from schema/<schemaFile>.
  void CreateDocumentsTable() const;
  // See ExecuteDirect and QueryDirect.
  long Execute(const std::string& sql) const;
  std::vector<SqlRow> Query(const std::string& sql) const;

 private:
  LiveTarget target;
  std::unique_ptr<TempFolder> folder;
  std::filesystem::path databaseFile;
  std::string serverConnectionString;  // as the environment gave it
  std::string privateName;             // the server database or schema of this object
  std::string connectionString;
};

class RawConnection;

// A transaction on a connection of its own, open until Commit (or rolled back
// when the object goes): lets a test hold locks and uncommitted rows while the
// tool runs, to stage what two callers at the same moment would meet.
class HeldTransaction {
 public:
  explicit HeldTransaction(const std::string& connectionString);
  ~HeldTransaction();
  HeldTransaction(const HeldTransaction&) = delete;
  HeldTransaction& operator=(const HeldTransaction&) = delete;

  long Execute(const std::string& sql);
  void Commit();

 private:
  std::unique_ptr<RawConnection> connection;
};

// Runs `sql` on a connection of its own; returns the rows affected (0 when
// the driver says SQL_NO_DATA). Throws std::runtime_error naming the SQLSTATE
// and text of every diagnostic when a call fails.
long ExecuteDirect(const std::string& connectionString, const std::string& sql);

// Runs the query `sql` on a connection of its own and returns all its rows.
std::vector<SqlRow> QueryDirect(const std::string& connectionString, const std::string& sql);

// The statements of an SQL script: split at ';' outside literals, quoted
// names and comments, comments removed, empty statements left out.
std::vector<std::string> SplitSqlScript(std::string_view script);

// Runs every statement of the script file `path`, in order, on one connection.
void RunSqlScript(const std::string& connectionString, const std::filesystem::path& path);

// Drops DOCUMENTS_MNG where it exists and creates it anew from
// schema/<schemaFile> ("mariadb.sql", ...), on the database that
// `connectionString` leads to.
void CreateDocumentsTable(const std::string& connectionString, const std::string& schemaFile);

// The schema/ folder of the source tree (VARDOCKET_SCHEMA_DIR overrides it).
std::filesystem::path SchemaDirectory();

// `text` as an SQL string literal: in single quotes, each ' written twice.
std::string QuoteSqlText(std::string_view text);

// `connectionString` with every `key` (any case, or one of `aliases`) removed
// and "key=value" appended.
std::string ReplaceConnectionStringValue(const std::string& connectionString, const std::string& key,
                                         const std::string& value,
                                         const std::vector<std::string>& aliases = {});

}  // namespace vardocket::testing
