// What a session needs from the product it reaches: the set-up right after
// connecting (the driver's and the database's names, autocommit, MariaDB's
// strict mode) and the few ways a connection treats one product apart.
#pragma once

#include <string>
#include <string_view>

#include "database/odbc/statement_run.h"

namespace vardocket::odbc {

// What the driver said of itself and of the database while the session was
// set up.
struct SessionFacts {
  std::string driverName;  // SQL_DRIVER_NAME, such as "libmaodbc.so"
  std::string dbmsName;    // SQL_DBMS_NAME, such as "MariaDB"
};

// Learns the names, allows cancels where the driver takes them, makes sure of
// autocommit and, on MariaDB/MySQL, adds STRICT_ALL_TABLES to the session's
// sql_mode. Raises _com_error with the driver's diagnostics on failure.
// REQUIRES: the session is connected. `context.dbmsName` is filled here.
void PrepareSession(CommandContext& context, SessionFacts& facts);

// PostgreSQL plans a statement kept prepared once for any values after its
// fifth run, when that plan looks no dearer than the ones made for the
// values. A query first run while its table was small then keeps reading the
// whole table once the table has grown; a query run anew is planned for its
// table as it is.
bool KeepsGenericPlans(std::string_view dbmsName);

// SQLite gives a transaction that reads first and then writes no wait for
// another writer's lock: it answers "database is locked" at once, to avoid a
// deadlock between two such transactions. A transaction that takes the write
// lock when it begins waits for it like any single statement.
bool BeginsWriteTransactionByStatement(std::string_view dbmsName);

}  // namespace vardocket::odbc
