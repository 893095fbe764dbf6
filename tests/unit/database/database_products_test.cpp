// The product row comes from what the driver reports once connected,
// whatever name the driver was registered under; the row then says what the
// layers do on that product.
#include "database/database_products.h"

#include <gtest/gtest.h>

#include <string>

namespace vardocket {
namespace {

using Id = DatabaseProductId;

// Only the drivers whose SQLCancel is safe while a call runs on the statement
// get cancelled.
TEST(DatabaseProductOf, ComesFromWhatTheDriverReports) {
  struct Case {
    std::string dbmsName;
    std::string driverName;
    Id id;
    bool cancels;
  };
  const Case cases[] = {
      {"MariaDB", "libmaodbc.so", Id::kMariaDb, false},
      {"MySQL", "libmaodbc.so", Id::kMySql, false},
      {"MySQL", "libmyodbc8w.so", Id::kMySql, false},
      {"mariadb", "", Id::kMariaDb, false},
      {"SQLite", "libsqlite3odbc-0.9998.so", Id::kSqlite, false},
      {"", "sqlite3odbc.dll", Id::kSqlite, false},
      {"", "libsqlite3odbc.so", Id::kSqlite, false},
      {"", "libmaodbc.so", Id::kMariaDb, false},
      {"", "libmyodbc8a.so", Id::kMySql, false},
      {"PostgreSQL", "psqlodbcw.so", Id::kPostgresql, true},
      {"Microsoft SQL Server", "libmsodbcsql-18.so", Id::kSqlServer, true},
      {"Oracle", "libsqora.so.21.1", Id::kOracle, true},
      {"DB2/LINUXX8664", "libdb2o.so", Id::kOther, true},
      {"", "", Id::kOther, true},
  };
  for (const Case& c : cases) {
    const DatabaseProduct& product = DatabaseProductOf(c.dbmsName, c.driverName);
    EXPECT_EQ(product.id, c.id) << c.dbmsName << ", " << c.driverName;
    EXPECT_EQ(product.cancelsRunningCalls, c.cancels) << c.dbmsName << ", " << c.driverName;
  }
  EXPECT_EQ(OtherDatabaseProduct().id, Id::kOther);
}

TEST(DatabaseProductOf, EachRowSaysWhatTheLayersDoThere) {
  struct Case {
    std::string dbmsName;
    std::string sysdate;
    bool setsSessionUp;
    bool beginsByStatement;
    bool singleWriter;  // and a database of one file
  };
  const Case cases[] = {
      {"Oracle", "", false, false, false},
      {"MariaDB", "SYSDATE()", true, false, false},
      {"MySQL", "SYSDATE()", true, false, false},
      {"PostgreSQL", "LOCALTIMESTAMP(0)", false, false, false},
      {"SQLite", "datetime('now','localtime')", false, true, true},
      {"Microsoft SQL Server", "GETDATE()", false, false, false},
      {"SomeOtherDatabase", "", false, false, false},
  };
  for (const Case& c : cases) {
    const DatabaseProduct& product = DatabaseProductOf(c.dbmsName);
    EXPECT_EQ(product.sysdate, c.sysdate) << c.dbmsName;
    EXPECT_EQ(!product.sessionSetUp.empty(), c.setsSessionUp) << c.dbmsName;
    EXPECT_EQ(product.beginsWriteTransactionByStatement, c.beginsByStatement) << c.dbmsName;
    EXPECT_EQ(product.singleWriter, c.singleWriter) << c.dbmsName;
    EXPECT_EQ(product.fileDatabase, c.singleWriter) << c.dbmsName;
  }
  EXPECT_NE(DatabaseProductOf("MariaDB").sessionSetUp.find("STRICT_ALL_TABLES"), std::string::npos);
  EXPECT_EQ(DatabaseProductOf("PostgreSQL").batchSessionSetUp, "SET enable_seqscan = off");
}

// The bulk import's form by the product's name and the version its server
// reports.
TEST(BatchFormAt, FollowsTheProductAndItsVersion) {
  struct Case {
    std::string dbmsName;
    std::string version;
    BatchForm form;
  };
  const Case cases[] = {
      {"MariaDB", "10.6.0-MariaDB", BatchForm::kRowArrays},
      {"MariaDB", "10.11.6-MariaDB-0+deb12u1", BatchForm::kRowArrays},
      {"MariaDB", "10.5.23-MariaDB", BatchForm::kMultiRow},
      {"MariaDB", "9.9.9-MariaDB", BatchForm::kMultiRow},
      {"MariaDB", "", BatchForm::kMultiRow},
      {"MySQL", "8.0.36", BatchForm::kJson},
      {"MySQL", "8.4.0", BatchForm::kJson},
      {"MySQL", "5.7.44-log", BatchForm::kMultiRow},
      // A driver may name the other server; the version tells which it is.
      {"MySQL", "10.5.23-MariaDB", BatchForm::kMultiRow},
      {"MySQL", "10.6.1-MariaDB", BatchForm::kRowArrays},
      {"MariaDB", "8.0.36", BatchForm::kJson},
      {"PostgreSQL", "", BatchForm::kArrays},
      {"SQLite", "", BatchForm::kJsonEach},
      {"Oracle", "19.0", BatchForm::kMultiRow},
      {"Microsoft SQL Server", "16.00", BatchForm::kMultiRow},
      {"DB2/LINUXX8664", "11.5", BatchForm::kMultiRow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BatchFormAt(DatabaseProductOf(c.dbmsName), c.version), c.form) << c.dbmsName << " " << c.version;
  }
}

// Before connecting only the DRIVER keyword tells the product (for the
// driver's own time-out options); a diagnostic's component tag tells whose
// result codes its native error holds.
TEST(DatabaseProductOfDriverKeyword, KnowsTheNamesItsDriversAreRegisteredUnder) {
  struct Case {
    std::string driverKeyword;
    Id id;
  };
  const Case cases[] = {
      {"MariaDB Unicode", Id::kMariaDb},  {"/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so", Id::kMariaDb},
      {"SQLite3", Id::kSqlite},           {"SQLite3 ODBC Driver", Id::kSqlite},
      {"PostgreSQL Unicode", Id::kOther}, {"MySQL ODBC 8.0 Unicode Driver", Id::kOther},
      {"", Id::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(DatabaseProductOfDriverKeyword(c.driverKeyword).id, c.id) << c.driverKeyword;
  EXPECT_EQ(DatabaseProductOfDiagnosticSource("SQLite").id, Id::kSqlite);
  for (const char* source : {"", "unixODBC", "MariaDB", "sqlite"}) {
    EXPECT_EQ(DatabaseProductOfDiagnosticSource(source).id, Id::kOther) << source;
  }
}

// The form is the row's only when the database answers the row's probe as
// the row expects: a version that reaches its minimum, or the one answer.
TEST(BatchFormFromProbe, TheAnswerDecides) {
  struct Case {
    std::string dbmsName;
    std::string answer;
    BatchForm form;
  };
  const Case cases[] = {
      {"MariaDB", "10.6.0-MariaDB", BatchForm::kRowArrays}, {"MariaDB", "10.5.23-MariaDB", BatchForm::kMultiRow},
      {"MariaDB", "", BatchForm::kMultiRow},                {"MySQL", "8.0.36", BatchForm::kJson},
      {"SQLite", "1", BatchForm::kJsonEach},                {"SQLite", "0", BatchForm::kMultiRow},
      {"SQLite", "", BatchForm::kMultiRow},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(DatabaseProductOf(c.dbmsName).batchFormProbe.query.empty()) << c.dbmsName;
    EXPECT_EQ(BatchFormFromProbe(DatabaseProductOf(c.dbmsName), c.answer), c.form) << c.dbmsName << " " << c.answer;
  }
  EXPECT_TRUE(DatabaseProductOf("PostgreSQL").batchFormProbe.query.empty());
}

}  // namespace
}  // namespace vardocket
