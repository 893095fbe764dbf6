// The time limits of a connection told to the driver in its own words, where
// the ODBC attributes alone do not bind it (measured on unixODBC 2.3.11):
// - MariaDB Connector/ODBC ignores SQL_ATTR_LOGIN_TIMEOUT,
//   SQL_ATTR_CONNECTION_TIMEOUT and SQL_ATTR_QUERY_TIMEOUT ("Option value
//   changed to default (no timeout)"). Its CONN_TIMEOUT bounds the wait for the
//   server's greeting, READ_TIMEOUT and WRITE_TIMEOUT every later wait for an
//   answer, a frozen server's included (the link is then given up: 2013).
// - The SQLite3 driver waits for another writer's lock up to its Timeout (ms,
//   default 100000): once while connecting (then it connects all the same),
//   and twice for a statement that meets the lock (while preparing and while
//   running it). SQL_ATTR_QUERY_TIMEOUT and SQLCancel do not end those waits.
//   Timeout is set to the connection's limit or half the command's, whichever
//   is shorter.
// - psqlodbc honours SQL_ATTR_LOGIN_TIMEOUT (libpq's connect_timeout) and
//   SQL_ATTR_QUERY_TIMEOUT (statement_timeout, on a server that still works);
//   it needs nothing here.
// The product is told by the DRIVER keyword's name (its row's
// driverKeywordParts, database_products.h); a DSN's driver is not looked
// up, so a DSN carries such options itself. A key that the string gives
// already is kept as the administrator wrote it. These options are only the
// first line: a name may mislead (any driver may be registered under any
// name) and a string may switch them off (READ_TIMEOUT=0), so every call is
// bounded by the connection's runner as well (bounded_call_runner.h), and
// what the tool needs to know of the driver once connected comes from what
// the driver itself reports.
#pragma once

#include <string>

#include "database/ado_component.h"

namespace vardocket::odbc {

// `connectionString` with the driver's own time-out options appended for the
// limits given (seconds, 0 = no limit).
std::string WithDriverTimeoutOptions(const std::string& connectionString, long connectionTimeout,
                                     long commandTimeout);

}  // namespace vardocket::odbc
