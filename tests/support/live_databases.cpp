/*
 * Runs SQL for tests straight through ODBC and gives each test a database of its own.
 * RawConnection owns one environment handle and one connection handle for the span of a helper
 * call. Its Run allocates a statement, executes the text and hands the statement to a reader such
 * as RowsAffected or ReadRows, then frees it. ExecuteDirect, QueryDirect and RunSqlScript each
 * open and close their own RawConnection, while HeldTransaction keeps one open with autocommit off
 * until Commit or destruction. LiveDatabase builds a connection string to a fresh SQLite file or
 * to a per-object MariaDB database or PostgreSQL schema, and drops the server one when it goes.
 */
#include "support/live_databases.h"

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "support/temp_folder.h"

namespace vardocket::testing {
namespace {

// ASCII upper case for comparing DBMS names and connection-string keys; the cast to unsigned char
// keeps std::toupper defined for bytes above 127.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Strips leading and trailing whitespace only; inner spaces stay, so " Database = x " trims to
// "Database = x".
std::string Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Collects every diagnostic record of the handle, asking for record 1, 2, … until SQLGetDiagRec
// stops succeeding, each formatted as " [SQLSTATE|native] message"; callers append it after a
// colon.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  for (SQLSMALLINT number = 1;; ++number) {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[4096] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, number, state, &native, message, sizeof message, &length))) break;
    text += " [" + std::string(reinterpret_cast<char*>(state)) + "|" + std::to_string(native) + "] " +
            reinterpret_cast<char*>(message);
  }
  return text.empty() ? " (no diagnostics)" : text;
}

}  // namespace

// One raw ODBC connection, owned for the time of one helper call.
class RawConnection {
 public:
  explicit RawConnection(const std::string& connectionString) {
    // The environment is allocated first and freed last; every failure path below frees what was
    // already allocated before throwing.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
      throw std::runtime_error("ODBC: no environment handle");
    }
    // ODBC requires the version attribute on the environment before a connection handle can be
    // allocated from it.
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)),
                  0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
      SQLFreeHandle(SQL_HANDLE_ENV, environment);
      throw std::runtime_error("ODBC: no connection handle");
    }
    const SQLRETURN rc =
        SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      const std::string message = "ODBC: cannot connect with " + connectionString + ":" +
                                  Diagnostics(SQL_HANDLE_DBC, connection);
      SQLFreeHandle(SQL_HANDLE_DBC, connection);
      SQLFreeHandle(SQL_HANDLE_ENV, environment);
      throw std::runtime_error(message);
    }
    // Texts are placed in literals with only their quotes doubled
    // (QuoteSqlText), so a backslash must be a plain character here.
    char dbmsName[256] = {};
    SQLSMALLINT length = 0;
    SQLGetInfo(connection, SQL_DBMS_NAME, dbmsName, sizeof dbmsName, &length);
    const std::string name = Upper(dbmsName);
    if (name == "MARIADB" || name == "MYSQL") {
      try {
        // NULLIF turns an empty mode into NULL, which CONCAT_WS skips: a mode of "" becomes
        // "NO_BACKSLASH_ESCAPES", and "STRICT_TRANS_TABLES" becomes
        // "STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES".
        Run("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'NO_BACKSLASH_ESCAPES')",
            [](SQLHSTMT, bool) { return 0; });
      } catch (...) {
        // A constructor that throws runs no destructor, so the connected handles are released here
        // before rethrowing.
        Release();
        throw;
      }
    }
  }
  ~RawConnection() { Release(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Runs `sql`, then hands the statement to `read` before freeing it.
  template <typename Reader>
  std::invoke_result_t<Reader, SQLHSTMT, bool> Run(const std::string& sql, Reader read) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) {
      throw std::runtime_error("ODBC: no statement handle:" + Diagnostics(SQL_HANDLE_DBC, connection));
    }
    struct Freer {
      SQLHSTMT handle;
      ~Freer() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
    } freer{statement};
    const SQLRETURN rc =
        SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data())), static_cast<SQLINTEGER>(sql.size()));
    // SQL_NO_DATA counts as success (a searched UPDATE or DELETE that matched no rows may return
    // it), and the reader is told through its second argument.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail("running", sql, statement);
    return read(statement, rc == SQL_NO_DATA);
  }

  // Autocommit off: statements wait for EndTransaction.
  void BeginManualCommit() {
    const SQLRETURN rc = SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_OFF)), 0);
    if (!SQL_SUCCEEDED(rc)) throw std::runtime_error("ODBC: autocommit stays on:" + Diagnostics(SQL_HANDLE_DBC, connection));
  }

  void EndTransaction(bool commit) {
    // Ends whatever the connection has done since autocommit went off; the caller picks commit or
    // rollback.
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, connection, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc)) throw std::runtime_error("ODBC: ending the transaction failed:" + Diagnostics(SQL_HANDLE_DBC, connection));
  }

  // Disconnects, then frees the connection handle before the environment it was allocated from.
  void Release() noexcept {
    SQLDisconnect(connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
  }

  // Static so the free readers below can report a statement failure with its diagnostics.
  [[noreturn]] static void Fail(const char* what, const std::string& sql, SQLHSTMT statement) {
    throw std::runtime_error(std::string("ODBC: ") + what + " " + sql + ":" + Diagnostics(SQL_HANDLE_STMT, statement));
  }

 private:
  SQLHENV environment = SQL_NULL_HENV;
  SQLHDBC connection = SQL_NULL_HDBC;
};

namespace {

long RowsAffected(const std::string& sql, SQLHSTMT statement, bool noData) {
  // SQL_NO_DATA from execution means no rows were touched, so SQLRowCount is not asked.
  if (noData) return 0;
  SQLLEN count = -1;
  if (!SQL_SUCCEEDED(SQLRowCount(statement, &count))) RawConnection::Fail("counting rows of", sql, statement);
  return static_cast<long>(count);
}

// Reads every column of every row as driver-converted text, in column order, with NULL kept apart
// from an empty string.
std::vector<SqlRow> ReadRows(const std::string& sql, SQLHSTMT statement, bool noData) {
  std::vector<SqlRow> rows;
  if (noData) return rows;
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &columns))) RawConnection::Fail("describing", sql, statement);
  for (;;) {
    const SQLRETURN fetched = SQLFetch(statement);
    if (fetched == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(fetched)) RawConnection::Fail("fetching", sql, statement);
    SqlRow row;
    for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(columns); ++column) {
      std::string value;
      bool isNull = false;
      // Long values come in pieces; each piece ends with a NUL that is not data.
      for (;;) {
        char buffer[4096];
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) RawConnection::Fail("reading a value of", sql, statement);
        if (indicator == SQL_NULL_DATA) {
          isNull = true;
          break;
        }
        // While a value is cut off, the indicator gives its remaining length (or SQL_NO_TOTAL),
        // and the buffer holds 4095 bytes plus the NUL. A 5000-byte value thus arrives as 4095
        // bytes with SQL_SUCCESS_WITH_INFO, then 905 bytes with SQL_SUCCESS.
        const std::size_t piece = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                                      ? sizeof buffer - 1
                                      : static_cast<std::size_t>(indicator);
        value.append(buffer, piece);
        // SQL_SUCCESS marks the last piece; SQL_SUCCESS_WITH_INFO means more follows.
        if (rc == SQL_SUCCESS) break;
      }
      row.push_back(isNull ? SqlValue() : SqlValue(std::move(value)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

const char* EnvironmentValue(const std::string& name) {
  // An empty name (SQLite's target) and a variable set to "" both count as unset.
  if (name.empty()) return nullptr;
  const char* value = std::getenv(name.c_str());
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // The process id keeps parallel test processes apart, and the counter keeps objects within one
  // process apart, e.g. "vardocket_t4242_3".
  return prefix + std::to_string(static_cast<long>(getpid())) + "_" + std::to_string(++counter);
}

}  // namespace

std::vector<LiveTarget> LiveTargets() {
  // SQLite's empty variable makes it always reachable; the order here is the order of the
  // parameterized tests.
  return {
      {"SQLite", "", "sqlite.sql"},
      {"MariaDB", "VARDOCKET_TEST_MARIADB", "mariadb.sql"},
      {"PostgreSQL", "VARDOCKET_TEST_POSTGRESQL", "postgresql.sql"},
  };
}

std::string LiveTargetName(const ::testing::TestParamInfo<LiveTarget>& info) { return info.param.name; }

void PrintTo(const LiveTarget& target, std::ostream* out) { *out << target.name; }

bool LiveDatabasesRequired() {
  // Only exactly "1" counts, so "true" or "yes" leave missing targets skipped.
  const char* value = std::getenv("VARDOCKET_REQUIRE_LIVE");
  return value != nullptr && std::string(value) == "1";
}

std::optional<std::string> LiveTargetUnavailable(const LiveTarget& target) {
  if (target.environmentVariable.empty() || EnvironmentValue(target.environmentVariable) != nullptr) {
    return std::nullopt;
  }
  return target.name + " is not available: " + target.environmentVariable +
         " is not set (source the env.sh written by scripts/test-servers.sh start STATE_DIR)";
}

LiveDatabase::LiveDatabase(const LiveTarget& target) : target(target) {
  // SQLite needs no server: the database file lives in a temporary folder that this object owns.
  if (target.environmentVariable.empty()) {
    folder = std::make_unique<TempFolder>();
    databaseFile = folder->Path() / "vardocket.db";
    connectionString = "Driver=SQLite3;Database=" + databaseFile.string();
    return;
  }
  const char* value = EnvironmentValue(target.environmentVariable);
  if (value == nullptr) throw std::runtime_error(*LiveTargetUnavailable(target));
  serverConnectionString = value;
  if (target.name == "MariaDB") {
    // The test user may create databases named vardocket*.
    privateName = UniqueName("vardocket_t");
    // Drops any leftover of the same name first (e.g. from a process that had the same id and
    // never cleaned up), so CREATE cannot fail on it.
    ExecuteDirect(serverConnectionString, "DROP DATABASE IF EXISTS " + privateName);
    ExecuteDirect(serverConnectionString,
                  "CREATE DATABASE " + privateName + " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
    // Database and its alias DB are both replaced, so the string the environment gave cannot keep
    // pointing at another database.
    connectionString = ReplaceConnectionStringValue(serverConnectionString, "Database", privateName, {"DB"});
  } else if (target.name == "PostgreSQL") {
    privateName = UniqueName("vardocket_t");
    ExecuteDirect(serverConnectionString, "DROP SCHEMA IF EXISTS " + privateName + " CASCADE");
    ExecuteDirect(serverConnectionString, "CREATE SCHEMA " + privateName);
    // The driver runs ConnSettings right after connecting.
    connectionString = ReplaceConnectionStringValue(serverConnectionString, "ConnSettings",
                                                    "{SET search_path TO " + privateName + "}");
  } else {
    // Any other target name works on the server string as it stands, with no private database.
    connectionString = serverConnectionString;
  }
}

LiveDatabase::~LiveDatabase() {
  // privateName stays empty for SQLite and for any other non-server target, so there is nothing to
  // drop.
  if (privateName.empty()) return;
  try {
    if (target.name == "MariaDB") {
      ExecuteDirect(serverConnectionString, "DROP DATABASE IF EXISTS " + privateName);
    } else {
      ExecuteDirect(serverConnectionString, "DROP SCHEMA IF EXISTS " + privateName + " CASCADE");
    }
  } catch (const std::exception&) {
    // A server gone during the test leaves its database behind; the next
    // start of the test servers does not mind.
  }
}

// Qualified, because the free function of the same name would otherwise be hidden by this member.
void LiveDatabase::CreateDocumentsTable() const {
  ::vardocket::testing::CreateDocumentsTable(connectionString, target.schemaFile);
}

long LiveDatabase::Execute(const std::string& sql) const { return ExecuteDirect(connectionString, sql); }

std::vector<SqlRow> LiveDatabase::Query(const std::string& sql) const { return QueryDirect(connectionString, sql); }

long ExecuteDirect(const std::string& connectionString, const std::string& sql) {
  RawConnection connection(connectionString);
  return connection.Run(sql, [&](SQLHSTMT statement, bool noData) { return RowsAffected(sql, statement, noData); });
}

std::vector<SqlRow> QueryDirect(const std::string& connectionString, const std::string& sql) {
  RawConnection connection(connectionString);
  return connection.Run(sql, [&](SQLHSTMT statement, bool noData) { return ReadRows(sql, statement, noData); });
}

HeldTransaction::HeldTransaction(const std::string& connectionString)
    : connection(std::make_unique<RawConnection>(connectionString)) {
  connection->BeginManualCommit();
}

HeldTransaction::~HeldTransaction() {
  // Commit resets the connection, so a committed transaction is not rolled back here.
  if (!connection) return;
  try {
    connection->EndTransaction(false);
  } catch (const std::exception&) {
    // The connection goes anyway, and with it the transaction.
  }
}

long HeldTransaction::Execute(const std::string& sql) {
  return connection->Run(sql, [&](SQLHSTMT statement, bool noData) { return RowsAffected(sql, statement, noData); });
}

void HeldTransaction::Commit() {
  connection->EndTransaction(true);
  connection.reset();
}

// Comments become a newline or a space so that the tokens around them stay apart. For example, "a;
// -- x;\nb" gives ["a", "b"]; the ';' inside the comment does not split.
std::vector<std::string> SplitSqlScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  auto finish = [&] {
    std::string statement = Trimmed(current);
    if (!statement.empty()) statements.push_back(std::move(statement));
    current.clear();
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    const char next = i + 1 < script.size() ? script[i + 1] : '\0';
    if (c == '-' && next == '-') {
      while (i < script.size() && script[i] != '\n') ++i;
      current += '\n';
    } else if (c == '/' && next == '*') {
      const std::size_t end = script.find("*/", i + 2);
      // An unclosed block comment runs to the end of the script; otherwise i lands on the closing
      // '/', which the loop's ++i steps past.
      i = end == std::string_view::npos ? script.size() : end + 1;
      current += ' ';
    } else if (c == '\'' || c == '"' || c == '`') {
      // Through the closing quote; a doubled quote stays inside.
      current += c;
      for (++i; i < script.size(); ++i) {
        current += script[i];
        if (script[i] == c) {
          // A doubled quote, as in 'it''s', stays inside the literal; an unclosed literal takes
          // the rest of the script.
          if (i + 1 < script.size() && script[i + 1] == c) {
            current += script[++i];
            continue;
          }
          break;
        }
      }
    } else if (c == ';') {
      finish();
    } else {
      current += c;
    }
  }
  // Flushes text after the last ';', so a script without a trailing ';' keeps its final statement.
  finish();
  return statements;
}

void RunSqlScript(const std::string& connectionString, const std::filesystem::path& path) {
  const std::string script = ReadWholeFile(path);
  // Treats an unreadable file the same as an empty one, so a wrong path fails loudly instead of
  // running nothing.
  if (script.empty()) throw std::runtime_error("empty or missing SQL script " + path.string());
  // One connection for all statements, so session settings made by an earlier statement still hold
  // for later ones.
  RawConnection connection(connectionString);
  for (const std::string& statement : SplitSqlScript(script)) {
    connection.Run(statement, [](SQLHSTMT, bool) { return 0; });
  }
}

void CreateDocumentsTable(const std::string& connectionString, const std::string& schemaFile) {
  // The table is dropped first so that the script's CREATE TABLE works on a database reused
  // between tests.
  ExecuteDirect(connectionString, "DROP TABLE IF EXISTS DOCUMENTS_MNG");
  RunSqlScript(connectionString, SchemaDirectory() / schemaFile);
}

std::filesystem::path SchemaDirectory() {
  // The override is checked before the source path, so a test build run from another tree can
  // still find the scripts.
  if (const char* overridden = EnvironmentValue("VARDOCKET_SCHEMA_DIR")) return overridden;
  // This file is tests/support/live_databases.cpp in the source tree.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "schema";
}

std::string QuoteSqlText(std::string_view text) {
  std::string quoted = "'";
  // Only single quotes are doubled; backslashes stay literal, which holds on MariaDB because of
  // the NO_BACKSLASH_ESCAPES mode set at connection: "it's" becomes 'it''s'.
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string ReplaceConnectionStringValue(const std::string& connectionString, const std::string& key,
                                         const std::string& value, const std::vector<std::string>& aliases) {
  std::vector<std::string> names{Upper(key)};
  for (const std::string& alias : aliases) names.push_back(Upper(alias));
  std::string result;
  std::size_t pos = 0;
  // Walks the string one "key=value" piece at a time; pos jumps past each ';', and pieces that are
  // empty after trimming are dropped.
  while (pos < connectionString.size()) {
    // One "key=value" piece; a braced value may hold ';'.
    std::size_t end = pos;
    bool braced = false;
    while (end < connectionString.size()) {
      const char c = connectionString[end];
      // A brace opens a region in which ';' does not end the piece, e.g. "ConnSettings={SET
      // a=1;SET b=2}" stays whole.
      if (c == '{') braced = true;
      if (c == '}') braced = false;
      if (c == ';' && !braced) break;
      ++end;
    }
    const std::string piece = connectionString.substr(pos, end - pos);
    // Keys compare trimmed and upper-cased, so " db =x" matches the alias "DB"; a piece with no
    // '=' uses its whole text as the key.
    const std::string pieceKey = Upper(Trimmed(piece.substr(0, piece.find('='))));
    if (!Trimmed(piece).empty() && std::find(names.begin(), names.end(), pieceKey) == names.end()) {
      if (!result.empty()) result += ';';
      result += piece;
    }
    pos = end + 1;
  }
  if (!result.empty()) result += ';';
  // The new pair always goes last. "Driver=X;DB=old;User=u" with key Database and alias DB gives
  // "Driver=X;User=u;Database=new".
  return result + key + "=" + value;
}

}  // namespace vardocket::testing
