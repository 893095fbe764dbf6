// The real data-access component: ADO-like Connection and Recordset objects
// over the ODBC driver manager. It is what ado::DefaultComponent() returns.
#pragma once

#include <memory>

#include "database/ado_component.h"

namespace vardocket::odbc {

class OdbcComponent final : public ado::Component {
 public:
  std::shared_ptr<ado::Connection> CreateConnection() noexcept override;
  std::shared_ptr<ado::Recordset> CreateRecordset() noexcept override;
};

}  // namespace vardocket::odbc
