#include "database/odbc/session_setup.h"

#include "database/odbc/odbc_diagnostics.h"
#include "database/odbc/odbc_entry_points.h"
#include "database/odbc/odbc_text_calls.h"

namespace vardocket::odbc {
namespace {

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
  facts.dbmsName = ReadInfoText(context, SQL_DBMS_NAME);
  facts.product = context.product = &DatabaseProductOf(facts.dbmsName, facts.driverName);
  context.session->AllowCancel(facts.product->cancelsRunningCalls);
  // Every statement stands on its own: no transaction is ever left open.
  // Drivers start in autocommit mode; asking first spares the round trip
  // some of them make to set it again.
  SQLULEN autocommit = SQL_AUTOCOMMIT_OFF;
  const SQLRETURN read = Odbc().getConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
  if (!SQL_SUCCEEDED(read) || autocommit != SQL_AUTOCOMMIT_ON) {
    CheckReturn(Odbc().setConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, AttributeValue(SQL_AUTOCOMMIT_ON), 0),
                HandleKind::kConnection, connection, context.source);
  }
  if (!facts.product->sessionSetUp.empty()) RunSessionStatement(context, std::string(facts.product->sessionSetUp));
}

}  // namespace vardocket::odbc
