// The drivers' own time-out options appended to a connection string: only for
// the driver families that need them, never over a value the string gives.
#include "database/odbc/driver_timeout_options.h"

#include <gtest/gtest.h>

#include <string>

namespace vardocket::odbc {
namespace {

struct OptionsCase {
  std::string given;
  long connectionTimeout;
  long commandTimeout;
  std::string expected;
};

TEST(WithDriverTimeoutOptions, AppendsTheDriversOwnOptionsUnlessGiven) {
  const std::string maria = "Driver={MariaDB Unicode};Server=db;UID=u;PWD=p";
  const std::string sqlite = "Driver=SQLite3;Database=/d.db";
  const OptionsCase cases[] = {
      {maria, 15, 30, maria + ";CONN_TIMEOUT=15;READ_TIMEOUT=30;WRITE_TIMEOUT=30"},
      {maria, 0, 0, maria},
      {maria, 2, 0, maria + ";CONN_TIMEOUT=2"},
      {maria + ";read_timeout = 5;", 15, 30, maria + ";read_timeout = 5;CONN_TIMEOUT=15;WRITE_TIMEOUT=30"},
      {"DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so;Server=db", 1, 2,
       "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so;Server=db;CONN_TIMEOUT=1;READ_TIMEOUT=2;WRITE_TIMEOUT=2"},
      // SQLite waits once while connecting and twice per statement.
      {sqlite, 15, 30, sqlite + ";Timeout=15000"},
      {sqlite, 2, 2, sqlite + ";Timeout=1000"},
      {sqlite, 20, 10, sqlite + ";Timeout=5000"},
      {sqlite, 0, 30, sqlite + ";Timeout=15000"},
      {sqlite, 2, 0, sqlite + ";Timeout=2000"},
      {sqlite, 0, 0, sqlite + ";Timeout=2147483647"},
      {sqlite, 1, 1, sqlite + ";Timeout=500"},
      {sqlite + ";timeout=500", 15, 30, sqlite + ";timeout=500"},
      {"Driver={SQLite3 ODBC Driver};Database=/d.db;", 15, 30, "Driver={SQLite3 ODBC Driver};Database=/d.db;Timeout=15000"},
      // The attributes bind these drivers, or nothing is known of them.
      {"Driver={PostgreSQL Unicode};Server=db", 15, 30, "Driver={PostgreSQL Unicode};Server=db"},
      {"DSN=erp;UID=u", 15, 30, "DSN=erp;UID=u"},
      {"", 15, 30, ""},
  };
  for (const OptionsCase& c : cases) {
    EXPECT_EQ(WithDriverTimeoutOptions(c.given, c.connectionTimeout, c.commandTimeout), c.expected)
        << c.given << " with " << c.connectionTimeout << "/" << c.commandTimeout;
  }
}

}  // namespace
}  // namespace vardocket::odbc
