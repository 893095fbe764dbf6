// What the tool knows of each database product it may reach, in one place:
// a row per product, chosen once from what the driver reports after
// connecting. The ODBC component reads its SQL spelling, session set-up and
// cancel rule from the row; the registration and the import ask the row
// (through CADODatabase::GetProduct) instead of comparing names themselves.
// The rows are constants that live as long as the program: a reference to
// one stays valid.
#pragma once

#include <string_view>

namespace vardocket {

enum class DatabaseProductId { kOracle, kMariaDb, kMySql, kPostgresql, kSqlite, kSqlServer, kOther };

// How a batch goes to the database, chosen for each product by what is
// fastest there while keeping every rule (measured: README, "Bulk import").
// The statements of each form are composed in attachment/.
enum class BatchForm {
  kMultiRow,  // names queries of 100 placeholders, INSERTs of 150 rows; any database
  kArrays,    // the names, then the rows, as array values, one statement each
  kJson,      // the names, then the rows, as one JSON document each, read by JSON_TABLE
  kJsonEach,  // as kJson, read by json_each
  kRowArrays, // the names as kJson; the rows as arrays of the single INSERT's values, run by one execution
};

// "major.minor" of a server's version; {0, 0} where nothing depends on it.
struct ProductVersion {
  int major = 0;
  int minor = 0;
};

// The lexical forms of a product's SQL that may hide a SYSDATE word which
// must stay as it is (see odbc/sysdate_rewrite.h).
struct SqlLexis {
  bool backtickIdentifiers = false;  // `name`
  bool bracketIdentifiers = false;   // [name]
  bool hashComments = false;         // # to the end of the line
  bool dollarQuotes = false;         // $tag$ ... $tag$ and E'...' with backslash escapes
};

struct DatabaseProduct {
  DatabaseProductId id = DatabaseProductId::kOther;
  std::string_view dbmsName = {};  // SQL_DBMS_NAME as its drivers report it; "" for the other row
  // A part of SQL_DRIVER_NAME (lower case) that tells the product when the
  // DBMS name tells none; "" for none.
  std::string_view driverNamePart = {};
  // What the database calls the current date and time in place of SYSDATE;
  // "" where SYSDATE stays as it is.
  std::string_view sysdate = {};
  // By default literals, quoted names and comments only.
  SqlLexis lexis = {};
  // Run right after connecting; "" for none.
  std::string_view sessionSetUp = {};
  // Whether SQLCancel may be called on a statement while another thread runs
  // a call on it (see the table's comments).
  bool cancelsRunningCalls = true;
  // Whether a transaction that writes is begun by a statement that takes the
  // write lock at once (BEGIN IMMEDIATE) rather than by leaving autocommit.
  bool beginsWriteTransactionByStatement = false;
  // Whether the database takes one writer at a time (one file, one lock).
  bool singleWriter = false;
  // Whether the database is one file that the program opens itself, which
  // the import must never write its report over.
  bool fileDatabase = false;
  // The bulk import's form, from `batchFormSince` on (the multi-row form
  // before); and what a connection is told before its first batch ("" for
  // nothing).
  BatchForm batchForm = BatchForm::kMultiRow;
  ProductVersion batchFormSince = {};  // {0, 0}: any version
  std::string_view batchSessionSetUp = {};
  // A part of the warning with which the server answers a commit whose wait
  // for a synchronous standby was cancelled: the commit stands on this
  // server alone. "" where the product has no such wait. Such a product
  // also commits by a COMMIT statement, which a cancel reaches, rather than
  // by ending the transaction through the driver, which nothing can cancel.
  std::string_view unconfirmedCommitWarning = {};
  // A query that answers a row when DOCUMENTS_MNG has a unique index on
  // FILE_NAME alone, over the whole table, which the database enforces: an
  // INSERT then fails rather than store a file the table has already. ""
  // where the tool does not know how to ask.
  std::string_view uniqueFileNameIndexQuery = {};
  // A query whose one value says why the database takes no writes now (a
  // standby in recovery, a read-only server, a cluster node not ready), and
  // is empty when it takes them; "" where the tool does not know how to ask.
  std::string_view writesRefusedQuery = {};
  // A query whose one value counts the local transactions that the server
  // has aborted for a conflicting write from elsewhere since it started (a
  // Galera node's brute-force aborts and certification failures), and is
  // NULL where it aborts none that way; "" where the product has no such
  // aborts. See DroppedCommitWatch (batch_registration.h).
  std::string_view abortedTransactionsQuery = {};
  // With fileDatabase: a query whose one value is the path of the database
  // file the connection opened.
  std::string_view databaseFileQuery = {};
};

// The row of the product whose driver reported `dbmsName` (SQL_DBMS_NAME,
// any case) and `driverName` (SQL_DRIVER_NAME): the DBMS name decides; when
// it names no product, the driver's name does; failing both, the other row.
const DatabaseProduct& DatabaseProductOf(std::string_view dbmsName, std::string_view driverName = {});

// The row for a product that nothing is known of (before connecting, too).
const DatabaseProduct& OtherDatabaseProduct();

// The batch form `product` takes on a server reporting `serverVersion`
// ("10.6.0-MariaDB-log", "8.0.36"): the row's form when the version reaches
// the row's minimum or the row needs none, the multi-row form otherwise. The
// MariaDB and MySQL drivers may each name the other's server; a MariaDB
// server names itself in its version, and the minimum is that server's.
BatchForm BatchFormAt(const DatabaseProduct& product, std::string_view serverVersion);

}  // namespace vardocket
