#include "database/odbc/odbc_handles.h"

#include "database/odbc/odbc_entry_points.h"

namespace vardocket::odbc {

void FreeHandle(HandleKind kind, void* raw) noexcept {
  // A connection handle cannot be freed while connected; disconnecting one
  // that is not connected merely fails, which is harmless here.
  if (kind == HandleKind::kConnection) Odbc().disconnect(static_cast<SQLHDBC>(raw));
  Odbc().freeHandle(SqlHandleType(kind), static_cast<SQLHANDLE>(raw));
}

EnvironmentHandle AllocateEnvironment() noexcept {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(Odbc().allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &raw))) return {};
  EnvironmentHandle environment(raw);
  if (!SQL_SUCCEEDED(Odbc().setEnvAttr(raw, SQL_ATTR_ODBC_VERSION, AttributeValue(SQL_OV_ODBC3), 0))) {
    return {};
  }
  return environment;
}

ConnectionHandle AllocateConnection(const EnvironmentHandle& environment) noexcept {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!environment || !SQL_SUCCEEDED(Odbc().allocHandle(SQL_HANDLE_DBC, environment.Get(), &raw))) return {};
  return ConnectionHandle(raw);
}

}  // namespace vardocket::odbc
