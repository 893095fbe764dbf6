#include "database/odbc/odbc_component.h"

#include "database/odbc/odbc_connection.h"
#include "database/odbc/odbc_recordset.h"

namespace vardocket {

std::shared_ptr<ado::Connection> odbc::OdbcComponent::CreateConnection() noexcept { return OdbcConnection::Create(); }

std::shared_ptr<ado::Recordset> odbc::OdbcComponent::CreateRecordset() noexcept {
  try {
    return std::make_shared<OdbcRecordset>();
  } catch (...) {
    return nullptr;
  }
}

ado::Component& ado::DefaultComponent() {
  static odbc::OdbcComponent component;
  return component;
}

}  // namespace vardocket
