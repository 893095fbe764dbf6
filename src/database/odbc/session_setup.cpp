#include "database/odbc/session_setup.h"

#include "database/odbc/driver_timeout_options.h"
#include "database/odbc/odbc_diagnostics.h"
#include "database/odbc/odbc_entry_points.h"
#include "database/odbc/odbc_text_calls.h"
#include "platform/ascii_text.h"

namespace vardocket::odbc {
namespace {

bool IsMariaDbOrMySql(const std::string& dbmsName) {
  return EqualsIgnoringAsciiCase(dbmsName, "MariaDB") || EqualsIgnoringAsciiCase(dbmsName, "MySQL");
}

std::string ReadInfoText(const CommandContext& context, unsigned short infoType) {
  std::string value;
  void* connection = context.session->connection.Get();
  CheckReturn(GetInfoText(connection, infoType, value), HandleKind::kConnection, connection, context.source);
  return value;
}

}  // namespace

void PrepareSession(CommandContext& context, SessionFacts& facts) {
  void* connection = context.session->connection.Get();
  facts.driverName = ReadInfoText(context, SQL_DRIVER_NAME);
  if (!facts.driverName.empty()) context.source = facts.driverName;
  facts.dbmsName = context.dbmsName = ReadInfoText(context, SQL_DBMS_NAME);
  context.session->AllowCancel(CancelsRunningCalls(ConnectedDriverFamily(facts.dbmsName, facts.driverName)));
  // Every statement stands on its own: no transaction is ever left open.
  // Drivers start in autocommit mode; asking first spares the round trip
  // some of them make to set it again.
  SQLULEN autocommit = SQL_AUTOCOMMIT_OFF;
  const SQLRETURN read = Odbc().getConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
  if (!SQL_SUCCEEDED(read) || autocommit != SQL_AUTOCOMMIT_ON) {
    CheckReturn(Odbc().setConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, AttributeValue(SQL_AUTOCOMMIT_ON), 0),
                HandleKind::kConnection, connection, context.source);
  }
  if (IsMariaDbOrMySql(context.dbmsName)) {
    // Without strict mode a server configured leniently would cut a text too
    // long for its column, or turn bytes it cannot store into '?', and call
    // that a success: strict mode makes it refuse instead. The rest of the
    // server's mode stays: texts arrive as bound values, which no mode
    // (backslash escapes, ANSI_QUOTES) reads as SQL.
    RunSessionStatement(context,
                        "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'STRICT_ALL_TABLES')");
  }
}

bool KeepsGenericPlans(std::string_view dbmsName) { return EqualsIgnoringAsciiCase(dbmsName, "PostgreSQL"); }

bool BeginsWriteTransactionByStatement(std::string_view dbmsName) {
  return EqualsIgnoringAsciiCase(dbmsName, "SQLite");
}

}  // namespace vardocket::odbc
