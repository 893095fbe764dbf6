// The real data-access component: ADO-like Connection and Recordset objects
// over the ODBC driver manager.
#pragma once

#include "database/ado_component.h"

namespace vardocket::ado {

Component& GetOdbcComponent();

}  // namespace vardocket::ado
