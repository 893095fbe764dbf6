#include "database/odbc/sqlstate_map.h"

#include <algorithm>
#include <iterator>

#include "database/database_products.h"

namespace vardocket::odbc {
namespace {

constexpr long kAnyNative = -0x7fffffffL;

struct MappingRow {
  std::string_view statePrefix;  // matches a SQLSTATE that starts with it; "" matches all
  HRESULT hresult;
};

// After the rows of the product whose component reported the diagnostic
// (DatabaseProduct::diagnostics), the first matching row decides; the last
// row matches everything.
constexpr MappingRow kMapping[] = {
    // Class 28, invalid authorization: unknown user or wrong password (PostgreSQL's 28P01 too).
    {"28", kAuthenticationFailed},
    // Base table or view not found.
    {"42S02", kTableNotFound},
    // PostgreSQL's undefined_table, the same failure under its own code.
    {"42P01", kTableNotFound},
    // Any other syntax error or access rule violation: an error in the command text.
    {"42", kCommandTextError},
    // String data, right truncation: a text longer than its column.
    {"22001", kDataTooLong},
    // Class 23, integrity constraint violation: a duplicate in a unique index, a missing NOT NULL value.
    {"23", kIntegrityViolation},
    // Timeout expired.
    {"HYT00", kTimeoutExpired},
    // Connection timeout expired.
    {"HYT01", kTimeoutExpired},
    // Class 08, connection exceptions: unspecified error, as is everything else.
    {"08", kE_FAIL},
    // Default: unspecified error.
    {"", kE_FAIL},
};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool Matches(const MappingRow& row, const DiagnosticKey& key) { return StartsWith(key.sqlState, row.statePrefix); }

bool Matches(const DiagnosticRow& row, const DiagnosticKey& key) {
  return key.sqlState == row.sqlState && row.nativeError == key.nativeError && StartsWith(key.body, row.bodyPrefix);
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

DatabaseFailure ClassifyDiagnostic(const DiagnosticKey& key) {
  // A product's own result codes must not be read as another product's numbers.
  const DatabaseProduct& product = DatabaseProductOfDiagnosticSource(key.source);
  if (!product.diagnosticSource.empty()) {
    return std::ranges::find(product.cannotStoreCodes, key.nativeError) != product.cannotStoreCodes.end()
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
  for (const DiagnosticRow& row : DatabaseProductOfDiagnosticSource(key.source).diagnostics) {
    if (Matches(row, key)) return row.hresult;
  }
  for (const MappingRow& row : kMapping) {
    if (Matches(row, key)) return row.hresult;
  }
  return kE_FAIL;  // unreachable: the last row matches everything
}

}  // namespace vardocket::odbc
