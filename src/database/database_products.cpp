#include "database/database_products.h"

#include <cstdio>
#include <string>

#include "platform/ascii_text.h"

namespace vardocket {
namespace {

// Without strict mode a server configured leniently would cut a text too
// long for its column, or turn bytes it cannot store into '?', and call that
// a success: strict mode makes it refuse instead. The rest of the server's
// mode stays: texts arrive as bound values, which no mode (backslash escapes,
// ANSI_QUOTES) reads as SQL.
constexpr std::string_view kStrictMode =
    "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'STRICT_ALL_TABLES')";

// Backslashes are read as plain characters, as with NO_BACKSLASH_ESCAPES.
// The tool's statements hold no literal of a request text (the texts are
// bound values), so no escape can reach a text the SYSDATE rewrite reads.
constexpr SqlLexis kMySqlLexis{true, false, true, false};

// The catalogs' view of a unique index on FILE_NAME alone (no prefix, no
// condition, no expression). MariaDB and MySQL store table names in lower
// case where lower_case_table_names is set (on Windows by default).
constexpr std::string_view kMySqlUniqueFileNameIndex =
    "SELECT 1 FROM information_schema.STATISTICS s WHERE s.TABLE_SCHEMA = DATABASE() AND s.TABLE_NAME = "
    "IF(@@lower_case_table_names = 0, 'DOCUMENTS_MNG', 'documents_mng') AND s.NON_UNIQUE = 0 AND "
    "UPPER(s.COLUMN_NAME) = 'FILE_NAME' AND s.SUB_PART IS NULL AND NOT EXISTS (SELECT 1 FROM "
    "information_schema.STATISTICS o WHERE o.TABLE_SCHEMA = s.TABLE_SCHEMA AND o.TABLE_NAME = s.TABLE_NAME AND "
    "o.INDEX_NAME = s.INDEX_NAME AND o.SEQ_IN_INDEX > 1)";

// A Galera node's aborts of local transactions for writes replicated from
// other nodes; on a server without wsrep the sum of no rows is NULL.
constexpr std::string_view kMariaDbAbortedTransactions =
    "SELECT SUM(VARIABLE_VALUE) FROM information_schema.GLOBAL_STATUS WHERE @@wsrep_on = 1 AND VARIABLE_NAME IN "
    "('WSREP_LOCAL_BF_ABORTS', 'WSREP_LOCAL_CERT_FAILURES')";
// Why a MariaDB or MySQL server takes no writes: read_only binds every user
// without SUPER (the tool's users), and a session may be read-only of its
// own (MariaDB names that tx_read_only, MySQL 8 transaction_read_only). A
// Galera node that is not part of the cluster's primary component refuses
// every statement that reads or writes; wsrep_on is OFF on a MariaDB server
// that is no cluster node.
constexpr std::string_view kMariaDbWritesRefused =
    "SELECT CASE WHEN @@GLOBAL.read_only = 1 THEN 'the server is read-only (read_only is ON)' "
    "WHEN @@SESSION.tx_read_only = 1 THEN 'the session is read-only (tx_read_only is ON)' "
    "WHEN @@wsrep_on = 1 AND (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = "
    "'WSREP_READY') <> 'ON' THEN 'the Galera node is not ready (wsrep_ready is OFF)' ELSE '' END";
constexpr std::string_view kMySqlWritesRefused =
    "SELECT CASE WHEN @@GLOBAL.read_only = 1 THEN 'the server is read-only (read_only is ON)' "
    "WHEN @@SESSION.transaction_read_only = 1 THEN 'the session is read-only (transaction_read_only is ON)' "
    "ELSE '' END";

// MariaDB Connector/ODBC ignores the ODBC time-out attributes; 0 is its own
// "no limit". Its CONN_TIMEOUT bounds the wait for the server's greeting,
// READ_TIMEOUT and WRITE_TIMEOUT every later wait for an answer.
constexpr DriverTimeoutKeys kMariaDbTimeouts{"CONN_TIMEOUT", {"READ_TIMEOUT", "WRITE_TIMEOUT"}, ""};
// The SQLite3 driver waits for another writer's lock up to its Timeout (ms),
// which neither SQL_ATTR_QUERY_TIMEOUT nor SQLCancel ends.
constexpr DriverTimeoutKeys kSqliteTimeouts{"", {}, "Timeout"};

// SQLite reports every failure as HY000 and tells the kind by its result
// code, given as the native error.
constexpr DiagnosticRow kSqliteDiagnostics[] = {
    // SQLITE_ERROR for a missing table: table not found, as other databases say 42S02.
    {"HY000", 1, "no such table", kTableNotFound},
    // SQLITE_ERROR otherwise: the statement could not be prepared (syntax, unknown column).
    {"HY000", 1, "", kCommandTextError},
    // SQLITE_BUSY: the wait for another writer's lock (the Timeout keyword) ran out.
    {"HY000", 5, "", kTimeoutExpired},
    // SQLITE_CONSTRAINT: a unique, NOT NULL or CHECK rule refused the change.
    {"HY000", 19, "", kIntegrityViolation},
};
// SQLite's result codes for a database that cannot store anything: full,
// read-only, an I/O error, corrupt, cannot be opened, not a database.
constexpr long kSqliteCannotStore[] = {13, 8, 10, 11, 14, 26};

// A row names only what sets its product apart: everything else is as for a
// product nothing is known of (the defaults of DatabaseProduct).
//
// Cancels: ODBC allows SQLCancel while another thread runs a call on the
// statement, but the MariaDB and MySQL drivers close the statement under the
// running call when it is between two steps that hold their lock, and the
// SQLite3 driver always frees the statement's results: for those a call that
// overruns is left to the driver's own options and then abandoned.
constexpr DatabaseProduct kProducts[] = {
    {.id = DatabaseProductId::kOracle, .dbmsName = "Oracle"},
    // JSON_TABLE came with MariaDB 10.6 and MySQL 8.0. MariaDB's driver sends
    // rows bound as arrays to the server in one command, which inserts them
    // as fast as LOAD DATA; MySQL keeps the JSON form, its driver's way with
    // such arrays unmeasured.
    {.id = DatabaseProductId::kMariaDb,
     .dbmsName = "MariaDB",
     .driverNamePart = "maodbc",
     .driverKeywordParts = {"mariadb", "maodbc"},
     .driverTimeouts = kMariaDbTimeouts,
     .sysdate = "SYSDATE()",
     .lexis = kMySqlLexis,
     .sessionSetUp = kStrictMode,
     .cancelsRunningCalls = false,
     .batchForm = BatchForm::kRowArrays,
     .batchFormSince = ProductVersion{10, 6},
     .batchFormProbe = {"SELECT VERSION()"},
     .uniqueFileNameIndexQuery = kMySqlUniqueFileNameIndex,
     .writesRefusedQuery = kMariaDbWritesRefused,
     .abortedTransactionsQuery = kMariaDbAbortedTransactions},
    {.id = DatabaseProductId::kMySql,
     .dbmsName = "MySQL",
     .driverNamePart = "myodbc",
     .sysdate = "SYSDATE()",
     .lexis = kMySqlLexis,
     .sessionSetUp = kStrictMode,
     .cancelsRunningCalls = false,
     .batchForm = BatchForm::kJson,
     .batchFormSince = ProductVersion{8, 0},
     .batchFormProbe = {"SELECT VERSION()"},
     .uniqueFileNameIndexQuery = kMySqlUniqueFileNameIndex,
     .writesRefusedQuery = kMySqlWritesRefused},
    // LAST_UPD_DATE holds whole seconds, as Oracle's DATE does.
    //
    // The import's names query looks its names up in the index on FILE_NAME.
    // While the table is still small, PostgreSQL would rather read it whole
    // for every batch, and goes on doing so as it grows: the reads add up to
    // the square of the import. Only a table without such an index is read
    // whole with enable_seqscan off. The same holds for the plan PostgreSQL
    // makes once for any values of a query kept prepared (after its fifth
    // run): made while the table was small, it would go on reading the whole
    // table; with enable_seqscan off it uses the index too, and the import
    // keeps its names query prepared.
    {.id = DatabaseProductId::kPostgresql,
     .dbmsName = "PostgreSQL",
     .sysdate = "LOCALTIMESTAMP(0)",
     .lexis = SqlLexis{false, false, false, true},
     .batchForm = BatchForm::kArrays,
     .batchSessionSetUp = "SET enable_seqscan = off",
     .bulkChannel = BulkChannel::kPostgresqlCopy,
     // The server's warning is in its own language (lc_messages); a warning
     // on a commit that the tool itself cancelled says the same in any.
     .unconfirmedCommitWarning = "synchronous replication",
     // The table our unquoted name finds on the search path.
     .uniqueFileNameIndexQuery =
         "SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
         "WHERE i.indrelid = to_regclass('documents_mng') AND i.indisunique AND i.indisvalid AND i.indnatts = 1 "
         "AND i.indpred IS NULL AND i.indexprs IS NULL AND a.attname = 'file_name'",
     // A standby in recovery is read-only too; it is named as what it is.
     .writesRefusedQuery =
         "SELECT CASE WHEN pg_is_in_recovery() THEN 'the server is a standby in recovery: it takes writes only "
         "once it is promoted' WHEN current_setting('transaction_read_only') = 'on' THEN 'the session is read-only "
         "(default_transaction_read_only is on)' ELSE '' END"},
    // SQLite gives a transaction that reads first and then writes no wait for
    // another writer's lock: it answers "database is locked" at once, to avoid
    // a deadlock between two such transactions. A transaction that takes the
    // write lock when it begins waits for it like any single statement. Its
    // JSON functions are built in from 3.38 on, and often before, so the
    // import asks for them rather than for a version.
    {.id = DatabaseProductId::kSqlite,
     .dbmsName = "SQLite",
     .driverNamePart = "sqlite",
     .driverKeywordParts = {"sqlite"},
     .driverTimeouts = kSqliteTimeouts,
     // The tag is there from the driver's first call on, before a row is
     // chosen: a file that cannot be opened (code 14) is told by it too.
     .diagnosticSource = "SQLite",
     .diagnostics = kSqliteDiagnostics,
     .cannotStoreCodes = kSqliteCannotStore,
     .sysdate = "datetime('now','localtime')",
     .lexis = SqlLexis{true, true, false, false},
     .cancelsRunningCalls = false,
     .beginsWriteTransactionByStatement = true,
     .singleWriter = true,
     .fileDatabase = true,
     .batchForm = BatchForm::kJsonEach,
     .batchFormProbe = {"SELECT json_valid('[]')", "1"},
     .bulkChannel = BulkChannel::kSqliteLibrary,
     .uniqueFileNameIndexQuery =
         "SELECT 1 FROM pragma_index_list('DOCUMENTS_MNG') AS l WHERE l.\"unique\" = 1 AND l.partial = 0 AND "
         "(SELECT COUNT(*) FROM pragma_index_info(l.name)) = 1 AND "
         "(SELECT upper(i.name) FROM pragma_index_info(l.name) AS i) = 'FILE_NAME'",
     // The library opens a file it may not write (a read-only mount) for
     // reading alone and says so only at the first change; the file itself
     // is asked instead.
     .databaseFileQuery = "SELECT file FROM pragma_database_list WHERE name = 'main'"},
    {.id = DatabaseProductId::kSqlServer,
     .dbmsName = "Microsoft SQL Server",
     .sysdate = "GETDATE()",
     .lexis = SqlLexis{false, true, false, false}},
};

// A product nothing is known of: SQL as written, cancels allowed, the
// multi-row form.
constexpr DatabaseProduct kOther{};

const DatabaseProduct& ProductWithId(DatabaseProductId id) {
  for (const DatabaseProduct& product : kProducts) {
    if (product.id == id) return product;
  }
  return kOther;
}

// True when a "major.minor..." version is at least `minimum`.
bool Reaches(std::string_view version, ProductVersion minimum) {
  int major = 0;
  int minor = 0;
  if (std::sscanf(std::string(version).c_str(), "%d.%d", &major, &minor) != 2) return false;
  return major > minimum.major || (major == minimum.major && minor >= minimum.minor);
}

}  // namespace

const DatabaseProduct& DatabaseProductOf(std::string_view dbmsName, std::string_view driverName) {
  for (const DatabaseProduct& product : kProducts) {
    if (EqualsIgnoringAsciiCase(product.dbmsName, dbmsName)) return product;
  }
  const std::string driver = LowerAscii(driverName);
  for (const DatabaseProduct& product : kProducts) {
    if (!product.driverNamePart.empty() && driver.find(product.driverNamePart) != std::string::npos) return product;
  }
  return kOther;
}

const DatabaseProduct& DatabaseProductOfDriverKeyword(std::string_view driverKeyword) {
  const std::string driver = LowerAscii(driverKeyword);
  for (const DatabaseProduct& product : kProducts) {
    for (const std::string_view part : product.driverKeywordParts) {
      if (!part.empty() && driver.find(part) != std::string::npos) return product;
    }
  }
  return kOther;
}

const DatabaseProduct& DatabaseProductOfDiagnosticSource(std::string_view source) {
  for (const DatabaseProduct& product : kProducts) {
    if (!product.diagnosticSource.empty() && product.diagnosticSource == source) return product;
  }
  return kOther;
}

const DatabaseProduct& OtherDatabaseProduct() { return kOther; }

BatchForm BatchFormAt(const DatabaseProduct& product, std::string_view serverVersion) {
  const DatabaseProduct* server = &product;
  if (product.id == DatabaseProductId::kMariaDb || product.id == DatabaseProductId::kMySql) {
    const bool mariadb = serverVersion.find(ProductWithId(DatabaseProductId::kMariaDb).dbmsName) != std::string::npos;
    server = &ProductWithId(mariadb ? DatabaseProductId::kMariaDb : DatabaseProductId::kMySql);
  }
  const ProductVersion since = server->batchFormSince;
  if (since.major == 0 && since.minor == 0) return server->batchForm;
  return Reaches(serverVersion, since) ? server->batchForm : BatchForm::kMultiRow;
}

BatchForm BatchFormFromProbe(const DatabaseProduct& product, std::string_view answer) {
  if (product.batchFormProbe.answer.empty()) return BatchFormAt(product, answer);
  return answer == product.batchFormProbe.answer ? product.batchForm : BatchForm::kMultiRow;
}

std::string_view BulkChannelName(BulkChannel channel) {
  switch (channel) {
    case BulkChannel::kPostgresqlCopy: return "PostgreSQL COPY";
    case BulkChannel::kSqliteLibrary: return "SQLite library";
    case BulkChannel::kNone: break;
  }
  return "none";
}

}  // namespace vardocket
