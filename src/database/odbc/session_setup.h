// What a session needs right after connecting: the driver's and the
// database's names, the product they tell (database_products.h), whether the
// driver takes cancels, autocommit, and the product's own set-up statement
// (MariaDB's strict mode).
#pragma once

#include <string>

#include "database/database_products.h"
#include "database/odbc/statement_run.h"

namespace vardocket::odbc {

// What the driver said of itself and of the database while the session was
// set up.
struct SessionFacts {
  std::string driverName;  // SQL_DRIVER_NAME, such as "libmaodbc.so"
  std::string dbmsName;    // SQL_DBMS_NAME
  const DatabaseProduct* product = &OtherDatabaseProduct();  // chosen from the two; never null
};

// Learns the names and the product, allows cancels where the product's
// driver takes them, makes sure of autocommit and runs the product's session
// set-up statement. Raises _com_error with the driver's diagnostics on
// failure.
// REQUIRES: the session is connected. `context.product` is filled here.
void PrepareSession(CommandContext& context, SessionFacts& facts);

}  // namespace vardocket::odbc
