#include "database/odbc/odbc_connection.h"

#include "platform/odbc_headers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <utility>

#include "database/connection_string_pairs.h"
#include "database/odbc/object_state_errors.h"
#include "database/odbc/odbc_diagnostics.h"
#include "database/odbc/odbc_text_calls.h"
#include "database/odbc/sysdate_rewrite.h"

namespace vardocket::odbc {
namespace {

constexpr char kObjectName[] = "Connection";
// Names the reporting component when neither the diagnostic nor the
// connection string tells which driver spoke.
constexpr char kGenericSource[] = "ODBC";

std::string UpperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The value of `key` in an ODBC connection string (braces removed), or "".
std::string ConnectionStringValue(std::string_view text, std::string_view key) {
  for (const ConnectionStringPair& pair : SplitConnectionString(text)) {
    if (ConnectionStringKeyIs(pair.key, key)) return pair.value;
  }
  return "";
}

std::string SourceBeforeConnecting(const std::string& connectionString) {
  std::string name = ConnectionStringValue(connectionString, "DRIVER");
  if (name.empty()) name = ConnectionStringValue(connectionString, "DSN");
  return name.empty() ? kGenericSource : name;
}

// A value for a connection string, braced so that ';' and '}' in it survive.
std::string Braced(const std::string& value) {
  std::string braced = "{";
  for (char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  return braced + "}";
}

bool IsMariaDbOrMySql(const std::string& dbmsName) {
  const std::string upper = UpperAscii(dbmsName);
  return upper == "MARIADB" || upper == "MYSQL";
}

}  // namespace

std::shared_ptr<OdbcConnection> OdbcConnection::Create() noexcept {
  try {
    EnvironmentHandle environment = AllocateEnvironment();
    if (!environment) return nullptr;
    ConnectionHandle connection = AllocateConnection(environment);
    if (!connection) return nullptr;
    return std::make_shared<OdbcConnection>(std::move(environment), std::move(connection));
  } catch (...) {
    return nullptr;
  }
}

OdbcConnection::OdbcConnection(EnvironmentHandle environment, ConnectionHandle connection) noexcept
    : environment(std::move(environment)), connection(std::move(connection)) {}

long OdbcConnection::GetState() { return connected ? 1 : ado::adStateClosed; }

HRESULT OdbcConnection::Open(const std::string& connectionString, const std::string& userId,
                             const std::string& password, long /*options*/) {
  if (connected) throw ObjectOpenError(kObjectName);
  std::string text = connectionString;
  // Given ones take precedence over the string's own, as later keys do.
  if (!userId.empty()) text += ";UID=" + Braced(userId);
  if (!password.empty()) text += ";PWD=" + Braced(password);
  fallbackSource = SourceBeforeConnecting(connectionString);
  dbmsName.clear();
  const SQLRETURN rc = DriverConnectText(connection.Get(), text);
  // SQL_NO_DATA would mean a dialog was cancelled, which cannot happen without a prompt.
  if (!CheckReturn(rc, HandleKind::Connection, connection.Get(), fallbackSource)) throw _com_error(kE_FAIL);
  connected = true;
  try {
    PrepareSession();
  } catch (...) {
    // The error already holds the diagnostics; a half-prepared session is not kept.
    SQLDisconnect(connection.Get());
    connected = false;
    throw;
  }
  return kS_OK;
}

void OdbcConnection::PrepareSession() {
  const std::string driverName = ReadInfoText(SQL_DRIVER_NAME);
  if (!driverName.empty()) fallbackSource = driverName;
  dbmsName = ReadInfoText(SQL_DBMS_NAME);
  // Every statement stands on its own: no transaction is ever left open.
  // Drivers start in autocommit mode; asking first spares the round trip
  // some of them make to set it again.
  SQLULEN autocommit = SQL_AUTOCOMMIT_OFF;
  const SQLRETURN read = SQLGetConnectAttr(connection.Get(), SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
  if (!SQL_SUCCEEDED(read) || autocommit != SQL_AUTOCOMMIT_ON) {
    CheckReturn(SQLSetConnectAttr(connection.Get(), SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), 0),
                HandleKind::Connection, connection.Get(), fallbackSource);
  }
  if (IsMariaDbOrMySql(dbmsName)) {
    // Without strict mode a server configured leniently would cut a text too
    // long for its column, or turn bytes it cannot store into '?', and call
    // that a success: strict mode makes it refuse instead. The rest of the
    // server's mode stays: texts arrive as bound values, which no mode
    // (backslash escapes, ANSI_QUOTES) reads as SQL.
    StatementHandle statement;
    RunStatement("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'STRICT_ALL_TABLES')", {},
                 statement);
  }
}

std::string OdbcConnection::ReadInfoText(unsigned short infoType) {
  std::string value;
  CheckReturn(GetInfoText(connection.Get(), infoType, value), HandleKind::Connection, connection.Get(),
              fallbackSource);
  return value;
}

void OdbcConnection::Close() {
  if (!connected) throw ObjectClosedError(kObjectName);
  CheckReturn(SQLDisconnect(connection.Get()), HandleKind::Connection, connection.Get(), fallbackSource);
  connected = false;
}

void OdbcConnection::PutCursorLocation(long location) { cursorLocation = location; }

void OdbcConnection::Execute(const std::string& commandText, const StatementParameters& parameters,
                             long& recordsAffected, long /*options*/) {
  if (!connected) throw ObjectClosedError(kObjectName);
  StatementHandle statement;
  if (!RunStatement(commandText, parameters, statement)) {
    // A searched UPDATE or DELETE that matched nothing.
    recordsAffected = 0;
    return;
  }
  // Stays -1 ("not available") where a driver leaves the count unset, as
  // PostgreSQL's does after statements that change no rows.
  SQLLEN count = -1;
  CheckReturn(SQLRowCount(statement.Get(), &count), HandleKind::Statement, statement.Get(), fallbackSource);
  recordsAffected = static_cast<long>(count);
}

QueryOutcome OdbcConnection::RunQuery(const std::string& query, const StatementParameters& parameters) {
  if (!connected) throw InvalidConnectionError("Recordset");
  StatementHandle statement;
  if (!RunStatement(query, parameters, statement)) return {};
  SQLSMALLINT columns = 0;
  CheckReturn(SQLNumResultCols(statement.Get(), &columns), HandleKind::Statement, statement.Get(), fallbackSource);
  if (columns == 0) return {};
  QueryOutcome outcome{true, 0};
  while (CheckReturn(SQLFetch(statement.Get()), HandleKind::Statement, statement.Get(), fallbackSource)) {
    ++outcome.rowCount;
  }
  return outcome;
}

bool OdbcConnection::RunStatement(const std::string& sql, const StatementParameters& parameters,
                                  StatementHandle& statement) {
  statement = AllocateStatement(connection, fallbackSource);
  const std::string text = RewriteSysdate(sql, dbmsName);
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    throw _com_error(static_cast<HRESULT>(0x80070057u), fallbackSource, "The statement text is too long.");
  }
  if (parameters.empty()) {
    return CheckReturn(ExecDirectText(statement.Get(), text), HandleKind::Statement, statement.Get(),
                       fallbackSource);
  }
  CheckReturn(PrepareText(statement.Get(), text), HandleKind::Statement, statement.Get(), fallbackSource);
  BoundParameters bound;
  CheckReturn(BindParameters(statement.Get(), parameters, bound), HandleKind::Statement, statement.Get(),
              fallbackSource);
  return CheckReturn(SQLExecute(statement.Get()), HandleKind::Statement, statement.Get(), fallbackSource);
}

}  // namespace vardocket::odbc
