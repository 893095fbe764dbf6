/*
 * Creates the ODBC-backed connection and recordset objects and exposes one shared instance as the
 * default component.
 */
#include "database/odbc/odbc_component.h"

#include "database/odbc/odbc_connection.h"
#include "database/odbc/odbc_recordset.h"

namespace vardocket::odbc {

std::shared_ptr<ado::Connection> OdbcComponent::CreateConnection() noexcept { return OdbcConnection::Create(); }

std::shared_ptr<ado::Recordset> OdbcComponent::CreateRecordset() noexcept {
  // A failed allocation is reported as an empty pointer, keeping the noexcept promise.
  try {
    return std::make_shared<OdbcRecordset>();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace vardocket::odbc

namespace vardocket::ado {

Component& DefaultComponent() {
  static odbc::OdbcComponent component;
  return component;
}

}  // namespace vardocket::ado
