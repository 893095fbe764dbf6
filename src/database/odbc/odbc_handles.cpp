#include "database/odbc/odbc_handles.h"

#include "platform/odbc_headers.h"

#include "database/odbc/odbc_diagnostics.h"

namespace vardocket::odbc {

short SqlHandleType(HandleKind kind) {
  switch (kind) {
    case HandleKind::Environment:
      return SQL_HANDLE_ENV;
    case HandleKind::Connection:
      return SQL_HANDLE_DBC;
    case HandleKind::Statement:
      return SQL_HANDLE_STMT;
  }
  return SQL_HANDLE_STMT;
}

void FreeHandle(HandleKind kind, void* raw) noexcept {
  // A connection handle cannot be freed while connected; disconnecting one
  // that is not connected merely fails, which is harmless here.
  if (kind == HandleKind::Connection) SQLDisconnect(static_cast<SQLHDBC>(raw));
  SQLFreeHandle(SqlHandleType(kind), static_cast<SQLHANDLE>(raw));
}

EnvironmentHandle AllocateEnvironment() noexcept {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &raw))) return {};
  EnvironmentHandle environment(raw);
  if (!SQL_SUCCEEDED(SQLSetEnvAttr(raw, SQL_ATTR_ODBC_VERSION,
                                   reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), 0))) {
    return {};
  }
  return environment;
}

ConnectionHandle AllocateConnection(const EnvironmentHandle& environment) noexcept {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!environment || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment.Get(), &raw))) return {};
  return ConnectionHandle(raw);
}

StatementHandle AllocateStatement(const ConnectionHandle& connection, std::string_view fallbackSource) {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  CheckReturn(SQLAllocHandle(SQL_HANDLE_STMT, connection.Get(), &raw), HandleKind::Connection,
              connection.Get(), fallbackSource);
  StatementHandle statement(raw);
  // Escape clauses ({fn ...}, {d ...}) are never used by the tool, and a
  // driver that scans for them might touch a text inside a literal. Drivers
  // that cannot switch the scan off (SQLite: IM001) do not rewrite literals,
  // so that refusal is not an error.
  SQLSetStmtAttr(raw, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_NOSCAN_ON)), 0);
  return statement;
}

}  // namespace vardocket::odbc
