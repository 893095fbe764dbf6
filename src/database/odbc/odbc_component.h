// The real data-access component: ADO-like Connection and Recordset objects
// over the ODBC driver manager. It is what ado::DefaultComponent() returns.
//
// The cursor properties (CursorLocation, CursorType) and a recordset's Sort
// have no ODBC meaning here: every query is fetched whole and its rows are
// only counted. The objects accept them and keep nothing.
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
