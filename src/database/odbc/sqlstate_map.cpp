#include "database/odbc/sqlstate_map.h"

#include <algorithm>
#include <iterator>

namespace vardocket::odbc {
namespace {

constexpr long kAnyNative = -0x7fffffffL;

struct MappingRow {
  std::string_view source;      // "" matches any reporting component
  std::string_view statePrefix; // matches a SQLSTATE that starts with it; "" matches all
  long nativeError;             // kAnyNative matches any
  std::string_view bodyPrefix;  // matches a message body that starts with it; "" matches all
  HRESULT hresult;
};

// The first matching row decides; the last row matches everything.
constexpr MappingRow kMapping[] = {
    // SQLite reports every failure as HY000 and tells the kind by its result
    // code, given as the native error. These rows go by the component the
    // diagnostic names ("[SQLite]"), not by the product table's row: a
    // connection that fails (a file that cannot be opened, code 14) has no
    // row yet, and the tag is there from the driver's first call on.
    // SQLITE_ERROR for a missing table: table not found, as other databases say 42S02.
    {"SQLite", "HY000", 1, "no such table", kTableNotFound},
    // SQLITE_ERROR otherwise: the statement could not be prepared (syntax, unknown column).
    {"SQLite", "HY000", 1, "", kCommandTextError},
    // SQLITE_BUSY: the wait for another writer's lock (the Timeout keyword) ran out.
    {"SQLite", "HY000", 5, "", kTimeoutExpired},
    // SQLITE_CONSTRAINT: a unique, NOT NULL or CHECK rule refused the change.
    {"SQLite", "HY000", 19, "", kIntegrityViolation},
    // Class 28, invalid authorization: unknown user or wrong password (PostgreSQL's 28P01 too).
    {"", "28", kAnyNative, "", kAuthenticationFailed},
    // Base table or view not found.
    {"", "42S02", kAnyNative, "", kTableNotFound},
    // PostgreSQL's undefined_table, the same failure under its own code.
    {"", "42P01", kAnyNative, "", kTableNotFound},
    // Any other syntax error or access rule violation: an error in the command text.
    {"", "42", kAnyNative, "", kCommandTextError},
    // String data, right truncation: a text longer than its column.
    {"", "22001", kAnyNative, "", kDataTooLong},
    // Class 23, integrity constraint violation: a duplicate in a unique index, a missing NOT NULL value.
    {"", "23", kAnyNative, "", kIntegrityViolation},
    // Timeout expired.
    {"", "HYT00", kAnyNative, "", kTimeoutExpired},
    // Connection timeout expired.
    {"", "HYT01", kAnyNative, "", kTimeoutExpired},
    // Class 08, connection exceptions: unspecified error, as is everything else.
    {"", "08", kAnyNative, "", kE_FAIL},
    // Default: unspecified error.
    {"", "", kAnyNative, "", kE_FAIL},
};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool Matches(const MappingRow& row, const DiagnosticKey& key) {
  return (row.source.empty() || row.source == key.source) && StartsWith(key.sqlState, row.statePrefix) &&
         (row.nativeError == kAnyNative || row.nativeError == key.nativeError) &&
         StartsWith(key.body, row.bodyPrefix);
}

struct FailureRow {
  std::string_view statePrefix;  // matches a SQLSTATE that starts with it
  long nativeError;              // kAnyNative matches any
  DatabaseFailure failure;
};

// The first matching row decides; a diagnostic no row matches is kOther.
constexpr FailureRow kFailures[] = {
    // Serialization failure; MariaDB's deadlock (1213), which a Galera node
    // also reports when the cluster's certification aborted the transaction,
    // comes under it as well.
    {"40001", kAnyNative, DatabaseFailure::kTransactionConflict},
    // PostgreSQL's deadlock_detected.
    {"40P01", kAnyNative, DatabaseFailure::kTransactionConflict},
    // MariaDB's deadlock under a general SQLSTATE.
    {"", 1213, DatabaseFailure::kTransactionConflict},
    // A Galera node outside the cluster's primary component refuses every
    // statement with 1047 ("WSREP has not yet prepared node for application
    // use") under 08S01: the statement was refused, not lost, and the
    // session stays.
    {"08S01", 1047, DatabaseFailure::kOther},
    // PostgreSQL's disk_full, io_error and read_only_sql_transaction (a
    // standby); MariaDB's disk full, table full, read-only server and
    // read-only transaction.
    {"53100", kAnyNative, DatabaseFailure::kCannotStore},
    {"58030", kAnyNative, DatabaseFailure::kCannotStore},
    {"25006", kAnyNative, DatabaseFailure::kCannotStore},
    {"", 1021, DatabaseFailure::kCannotStore},
    {"", 1114, DatabaseFailure::kCannotStore},
    {"", 1290, DatabaseFailure::kCannotStore},
    {"", 1792, DatabaseFailure::kCannotStore},
    // Class 08, connection exceptions: the link went (08S01) or is not there (08003).
    {"08", kAnyNative, DatabaseFailure::kConnectionLost},
    // PostgreSQL's admin_shutdown, crash_shutdown and cannot_connect_now: a
    // server stopping or failing over ends the session with one of these.
    {"57P0", kAnyNative, DatabaseFailure::kConnectionLost},
    // MariaDB client errors: server has gone away, lost connection during
    // query, lost connection at reading (reported under HY000).
    {"", 2006, DatabaseFailure::kConnectionLost},
    {"", 2013, DatabaseFailure::kConnectionLost},
    {"", 2055, DatabaseFailure::kConnectionLost},
};

}  // namespace

// SQLite's result codes for a database that cannot store anything: full,
// read-only, an I/O error, corrupt, cannot be opened, not a database.
constexpr long kSqliteCannotStore[] = {13, 8, 10, 11, 14, 26};

DatabaseFailure ClassifyDiagnostic(const DiagnosticKey& key) {
  // SQLite reports its own result codes as native errors, which must not be
  // read as another product's numbers.
  if (key.source == "SQLite") {
    return std::ranges::find(kSqliteCannotStore, key.nativeError) != std::end(kSqliteCannotStore)
               ? DatabaseFailure::kCannotStore
               : DatabaseFailure::kOther;
  }
  for (const FailureRow& row : kFailures) {
    if (StartsWith(key.sqlState, row.statePrefix) &&
        (row.nativeError == kAnyNative || row.nativeError == key.nativeError)) {
      return row.failure;
    }
  }
  return DatabaseFailure::kOther;
}

HRESULT MapDiagnosticToHresult(const DiagnosticKey& key) {
  for (const MappingRow& row : kMapping) {
    if (Matches(row, key)) return row.hresult;
  }
  return kE_FAIL;  // unreachable: the last row matches everything
}

}  // namespace vardocket::odbc
