// What the tool knows of each database product it may reach, in one place:
// a row per product, chosen once from what the driver reports after
// connecting. The ODBC component reads its SQL spelling, session set-up and
// cancel rule from the row; the registration and the import ask the row
// (through CADODatabase::GetProduct) instead of comparing names themselves.
// The rows are constants that live as long as the program: a reference to
// one stays valid.
#pragma once

#include <span>
#include <string_view>

#include "platform/error_codes.h"

namespace vardocket {

enum class DatabaseProductId { kOracle, kMariaDb, kMySql, kPostgresql, kSqlite, kSqlServer, kOther };

// How a batch goes to the database, chosen for each product by what is
// fastest there while keeping every rule (bench/RESULTS.md, "Bulk import").
// How each form goes is its row in attachment/batch_forms.h, which every
// form must have.
enum class BatchForm {
  kMultiRow,  // names queries of 100 placeholders, INSERTs of 150 rows; any database
  kArrays,    // the names, then the rows, as array values, one statement each
  kJson,      // the names, then the rows, as one JSON document each, read by JSON_TABLE
  kJsonEach,  // as kJson, read by json_each
  kRowArrays, // the names as kJson; the rows as arrays of the single INSERT's values, run by one execution
  kCount,     // not a form: how many there are
};

// The product's own client library, through which the bulk import sends a
// batch's rows where its ODBC driver has no fast way for them: on a
// connection of its own, made from the same settings and first proven to
// reach the same database (else the ODBC forms stay).
enum class BulkChannel {
  kNone,
  kPostgresqlCopy,  // libpq's COPY ... FROM STDIN
  kSqliteLibrary,   // the SQLite library's own prepared statements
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

// The driver's own options for the time limits, added to the connection
// string where the ODBC attributes do not bind the driver
// (odbc/driver_timeout_options.h); "" for an option the driver has not.
struct DriverTimeoutKeys {
  std::string_view connection = {};                   // seconds to connect; 0 is left to the driver
  std::string_view commandKeys[2] = {};               // seconds for every wait for an answer
  std::string_view lockWait = {};                     // ms to wait for another writer's lock
};

// A diagnostic the product's own component reports under `sqlState` with its
// own result code as the native error, and the HRESULT it raises.
struct DiagnosticRow {
  std::string_view sqlState;
  long nativeError = 0;
  std::string_view bodyPrefix = {};  // matches a message body that starts with it; "" matches all
  HRESULT hresult = 0;
};

// How the import asks a connection whether the product's batch form is
// there: `query`'s one value is the server's version (compared with the
// row's batchFormSince) or, with an `answer`, must be that answer.
struct BatchFormProbe {
  std::string_view query = {};   // "" asks nothing: the row's form
  std::string_view answer = {};  // "" when the value is a version
};

struct DatabaseProduct {
  DatabaseProductId id = DatabaseProductId::kOther;
  std::string_view dbmsName = {};  // SQL_DBMS_NAME as its drivers report it; "" for the other row
  // A part of SQL_DRIVER_NAME (lower case) that tells the product when the
  // DBMS name tells none; "" for none.
  std::string_view driverNamePart = {};
  // Parts of the connection string's DRIVER (lower case) under which the
  // product's drivers are registered: all that tells the product before
  // connecting, a guess good enough for driverTimeouts.
  std::string_view driverKeywordParts[2] = {};
  DriverTimeoutKeys driverTimeouts = {};
  // The component tag of the product's own diagnostics ("" for none): from
  // the driver's first call on, before any row is chosen, a diagnostic so
  // tagged carries the product's result code as its native error, which
  // must not be read as another product's number. `diagnostics` map such
  // codes first; `cannotStoreCodes` are those of a database that cannot
  // store anything (full, read-only, an I/O fault, corrupt).
  std::string_view diagnosticSource = {};
  std::span<const DiagnosticRow> diagnostics = {};
  std::span<const long> cannotStoreCodes = {};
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
  BatchFormProbe batchFormProbe = {};
  std::string_view batchSessionSetUp = {};
  // The bulk import's channel for a batch's rows beside ODBC.
  BulkChannel bulkChannel = BulkChannel::kNone;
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

// The row of the product whose drivers are registered under a name like
// the connection string's DRIVER value (`driverKeyword`); the other row
// when none is.
const DatabaseProduct& DatabaseProductOfDriverKeyword(std::string_view driverKeyword);

// The row of the product whose own diagnostics carry the component tag
// `source`; the other row when none does.
const DatabaseProduct& DatabaseProductOfDiagnosticSource(std::string_view source);

// How the import names `channel` to people ("PostgreSQL COPY").
std::string_view BulkChannelName(BulkChannel channel);

// The row for a product that nothing is known of (before connecting, too).
const DatabaseProduct& OtherDatabaseProduct();

// The batch form `product` takes on a server reporting `serverVersion`
// ("10.6.0-MariaDB-log", "8.0.36"): the row's form when the version reaches
// the row's minimum or the row needs none, the multi-row form otherwise. The
// MariaDB and MySQL drivers may each name the other's server; a MariaDB
// server names itself in its version, and the minimum is that server's.
BatchForm BatchFormAt(const DatabaseProduct& product, std::string_view serverVersion);

// The batch form `product` takes where its batchFormProbe answered `answer`:
// with an expected answer, the row's form when it is that answer and the
// multi-row form otherwise; without, BatchFormAt the version answered.
BatchForm BatchFormFromProbe(const DatabaseProduct& product, std::string_view answer);

}  // namespace vardocket
