#include "database/sqlite_library/sqlite_library_connection.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "database/database_products.h"
#include "database/odbc/odbc_diagnostics.h"

namespace vardocket {

struct SqliteLibraryConnection::Handles {
  sqlite3* database = nullptr;
  std::vector<std::string> texts;            // by StatementId
  std::vector<sqlite3_stmt*> statements;     // by StatementId; null until first used

  ~Handles() {
    // Statements first: a handle closed with statements left open stays
    // open itself (sqlite3_close refuses it).
    for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    sqlite3_close(database);
  }
};

namespace {

// The library's wait for a lock, in its milliseconds; 0 seconds waits as
// long as the library can count.
int BusyTimeoutMilliseconds(long commandTimeoutSeconds) {
  if (commandTimeoutSeconds <= 0 || commandTimeoutSeconds > INT_MAX / 1000) return INT_MAX;
  return static_cast<int>(commandTimeoutSeconds * 1000);
}

// The error the ODBC component raises for the same failure: the SQLite3
// driver reports every SQLite result as HY000 with the primary result code
// as its native error and its text tagged "[SQLite]", so one mapping
// serves both ways.
_com_error ErrorOf(sqlite3* database, int resultCode) {
  const char* text = database != nullptr ? sqlite3_errmsg(database) : sqlite3_errstr(resultCode);
  return odbc::MakeOdbcError({{"HY000", resultCode & 0xff, std::string("[SQLite]") + text}}, "SQLite");
}

// The one value of `query` on `database`, or no value.
std::optional<std::string> QueryValue(CADODatabase& database, const std::string& query) {
  std::string value;
  try {
    CADORecordset rows(database);
    if (!rows.Open(query, CADORecordset::kQuery)) return std::nullopt;
    const bool found = !rows.IsEOF() && rows.GetFieldValue(0, value);
    rows.Close();
    if (found) return value;
  } catch (const _com_error& error) {
    database.CaptureComError(error);
  }
  return std::nullopt;
}

}  // namespace

std::optional<SqliteDatabaseFile> FindOdbcDatabaseFile(CADODatabase& database) {
  const DatabaseProduct& product = database.GetProduct();
  if (!product.fileDatabase || product.databaseFileQuery.empty()) return std::nullopt;
  std::optional<std::string> path = QueryValue(database, std::string(product.databaseFileQuery));
  // An in-memory or temporary database has no file that another
  // connection could open.
  if (!path || path->empty()) return std::nullopt;
  SqliteDatabaseFile found{*path, LookAtFile(*path), std::nullopt};
  const std::optional<std::string> synchronous = QueryValue(database, "PRAGMA synchronous");
  if (synchronous && synchronous->size() == 1 && (*synchronous)[0] >= '0' && (*synchronous)[0] <= '3') {
    found.synchronous = (*synchronous)[0] - '0';
  }
  return found;
}

SqliteLibraryConnection::SqliteLibraryConnection(std::unique_ptr<Handles> handles) : handles(std::move(handles)) {}

SqliteLibraryConnection::~SqliteLibraryConnection() = default;

SqliteLibraryConnection::StatementId SqliteLibraryConnection::Keep(std::string sql) {
  handles->texts.push_back(std::move(sql));
  handles->statements.push_back(nullptr);
  return handles->texts.size() - 1;
}

bool SqliteLibraryConnection::Fail(int resultCode) {
  lastError = ErrorOf(handles->database, resultCode);
  const int extended = sqlite3_extended_errcode(handles->database);
  lastUniqueRefusal = extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY;
  return false;
}

bool SqliteLibraryConnection::Execute(const std::string& sql) {
  const int result = sqlite3_exec(handles->database, sql.c_str(), nullptr, nullptr, nullptr);
  return result == SQLITE_OK || Fail(result);
}

namespace {

// Binds `values` to `statement`'s placeholders in order; SQLite's result.
int BindValues(sqlite3_stmt* statement, std::span<const SqliteLibraryValue> values) {
  int result = SQLITE_OK;
  for (std::size_t i = 0; i < values.size() && result == SQLITE_OK; ++i) {
    const int place = static_cast<int>(i) + 1;
    if (const auto* number = std::get_if<std::int32_t>(&values[i])) {
      result = sqlite3_bind_int(statement, place, *number);
    } else {
      const std::string_view text = std::get<std::string_view>(values[i]);
      // An empty text is a text, never NULL: a view of nothing may carry
      // no address at all.
      result = sqlite3_bind_text(statement, place, text.data() != nullptr ? text.data() : "",
                                 static_cast<int>(text.size()), SQLITE_STATIC);
    }
  }
  return result;
}

// The first column of `statement`'s current row as text; no value for NULL.
std::optional<std::string_view> FirstColumn(sqlite3_stmt* statement) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
}

}  // namespace

bool SqliteLibraryConnection::Step(StatementId id, std::span<const SqliteLibraryValue> values,
                                   const std::function<void(std::optional<std::string_view>)>& row) {
  sqlite3_stmt*& statement = handles->statements.at(id);
  if (statement == nullptr) {
    const std::string& text = handles->texts[id];
    const int prepared = sqlite3_prepare_v3(handles->database, text.data(), static_cast<int>(text.size()),
                                            SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (prepared != SQLITE_OK) {
      sqlite3_finalize(statement);
      statement = nullptr;
      return Fail(prepared);
    }
  }
  int result = BindValues(statement, values);
  while (result == SQLITE_OK || result == SQLITE_ROW) {
    result = sqlite3_step(statement);
    if (result == SQLITE_ROW && row) row(FirstColumn(statement));
  }
  if (result != SQLITE_DONE) Fail(result);
  // Left bound, a text would point at memory that its owner may free
  // before the next run.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return result == SQLITE_DONE;
}

int SqliteLibraryConnection::Changes() const { return sqlite3_changes(handles->database); }

bool SqliteLibraryConnection::InTransaction() const { return sqlite3_get_autocommit(handles->database) == 0; }

void SqliteLibraryConnection::RollbackIfOpen() {
  // Some failures (a full disk, an I/O error) have rolled the transaction
  // back already; a second rollback would only fail.
  if (InTransaction()) sqlite3_exec(handles->database, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::unique_ptr<SqliteLibraryConnection> OpenSqliteLibrary(const SqliteDatabaseFile& target,
                                                           long commandTimeoutSeconds, std::string& whyNot) {
  auto handles = std::make_unique<SqliteLibraryConnection::Handles>();
  // Never created: a file missing now is not the one the ODBC connection
  // opened. The connection stays on the thread that made it.
  const int opened = sqlite3_open_v2(target.path.c_str(), &handles->database,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (opened != SQLITE_OK) {
    whyNot = "the SQLite library cannot open " + target.path + ": " +
             (handles->database != nullptr ? sqlite3_errmsg(handles->database) : sqlite3_errstr(opened));
    return nullptr;
  }
  sqlite3_extended_result_codes(handles->database, 1);
  sqlite3_busy_timeout(handles->database, BusyTimeoutMilliseconds(commandTimeoutSeconds));
  // What the library has open, looked at after it opened it: a file put at
  // the path after the ODBC connection opened its own has another identity.
  const char* openedName = sqlite3_db_filename(handles->database, "main");
  const std::optional<FileFacts> file = LookAtFile(openedName != nullptr ? openedName : target.path);
  if (!IsSameFile(file, target.file)) {
    whyNot = "the SQLite library opened " + target.path + ", which is not the file the ODBC connection opened";
    return nullptr;
  }
  if (target.synchronous) {
    const std::string pragma = "PRAGMA synchronous = " + std::to_string(*target.synchronous);
    const int set = sqlite3_exec(handles->database, pragma.c_str(), nullptr, nullptr, nullptr);
    if (set != SQLITE_OK) {
      whyNot = "the SQLite library cannot use " + target.path + ": " + sqlite3_errmsg(handles->database);
      return nullptr;
    }
  }
  return std::unique_ptr<SqliteLibraryConnection>(new SqliteLibraryConnection(std::move(handles)));
}

}  // namespace vardocket
