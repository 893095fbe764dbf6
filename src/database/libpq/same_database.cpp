/*
 * Checks step by step that the ODBC connection and the libpq session reach the same place, and
 * returns the first difference as a sentence. Each channel runs the same server-made queries:
 * first the database name, the OID that documents_mng resolves to on that channel, and the
 * postmaster start time; then the cluster's system identifier; finally the ODBC backend's pid and
 * start, looked up from the libpq side. OdbcRow and LibpqRow reduce each answer to plain strings,
 * or nullopt when it cannot be read. nullopt from ProveSameDatabase means every check passed.
 */
#include "database/libpq/same_database.h"

#include <algorithm>
#include <vector>

#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "database/database_products.h"

namespace vardocket::libpq {
namespace {

// What each channel tells of where it is; texts made by the server, so
// that neither side's driver formats them.
constexpr char kWhereQuery[] =
    "SELECT current_database(), COALESCE(to_regclass('documents_mng')::oid::text, ''), "
    "extract(epoch FROM pg_postmaster_start_time())::text";
// Readable to superusers and pg_monitor members only: both or neither.
constexpr char kSystemQuery[] = "SELECT system_identifier::text FROM pg_control_system()";
constexpr char kOwnBackendQuery[] =
    "SELECT pid::text, extract(epoch FROM backend_start)::text FROM pg_stat_activity WHERE pid = pg_backend_pid()";

using Values = std::vector<std::string>;

// Reads the first row's `columns` values as text; nullopt when the query does not open, gives no
// row, a field cannot be read, or a COM error is thrown.
std::optional<Values> OdbcRow(CADODatabase& odbc, const char* sql, int columns) {
  CADORecordset rows(odbc);
  try {
    if (!rows.Open(sql, CADORecordset::kQuery)) return std::nullopt;
    Values values(static_cast<std::size_t>(columns));
    // The mutable `column` counts 0, 1, 2 alongside `values`, so field i lands in values[i];
    // all_of stops at the first field that fails.
    const bool read = !rows.IsEOF() && std::ranges::all_of(values, [&, column = 0](std::string& value) mutable {
      return rows.GetFieldValue(column++, value);
    });
    rows.Close();
    if (!read) return std::nullopt;
    return values;
  } catch (const _com_error&) {
    return std::nullopt;
  }
}

std::optional<Values> LibpqRow(Session& session, const std::string& sql, int columns) {
  std::vector<TextRow> rows;
  // Needs exactly one row of exactly `columns` values, and any NULL among them also gives nullopt.
  if (!session.Query(sql, rows) || rows.size() != 1 || rows[0].size() != static_cast<std::size_t>(columns)) {
    return std::nullopt;
  }
  Values values;
  for (const std::optional<std::string>& value : rows[0]) {
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

// Guards the values spliced into the query text below: "4821" and "12.5" pass; empty text, signs,
// quotes or spaces do not.
bool AllDigitsOrPoints(const std::string& text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

std::optional<std::string> ProveSameDatabase(CADODatabase& odbc, Session& session) {
  if (odbc.GetProduct().id != DatabaseProductId::kPostgresql) return "the ODBC connection does not reach PostgreSQL";
  const std::optional<Values> odbcWhere = OdbcRow(odbc, kWhereQuery, 3);
  const std::optional<Values> libpqWhere = LibpqRow(session, kWhereQuery, 3);
  if (!odbcWhere || !libpqWhere) return "the location of the database could not be read on both connections";
  if ((*odbcWhere)[0] != (*libpqWhere)[0]) {
    return "the libpq connection reaches database " + (*libpqWhere)[0] + ", the ODBC connection " + (*odbcWhere)[0];
  }
  // An empty OID means that to_regclass found no table on the ODBC side, and that fails even when
  // libpq finds none either.
  if ((*odbcWhere)[1].empty() || (*odbcWhere)[1] != (*libpqWhere)[1]) {
    return "the libpq connection does not see the DOCUMENTS_MNG table that the ODBC connection sees";
  }
  if ((*odbcWhere)[2] != (*libpqWhere)[2]) return "the libpq connection reaches another server than ODBC";
  const std::optional<Values> odbcSystem = OdbcRow(odbc, kSystemQuery, 1);
  const std::optional<Values> libpqSystem = LibpqRow(session, kSystemQuery, 1);
  // Only a mismatch fails here: when either side cannot read pg_control_system, this check is
  // skipped.
  if (odbcSystem && libpqSystem && *odbcSystem != *libpqSystem) {
    return "the libpq connection reaches another database cluster than ODBC";
  }
  // A standby has the primary's identifier and tables: the ODBC session
  // itself, seen from the libpq one, tells one server from the other.
  const std::optional<Values> backend = OdbcRow(odbc, kOwnBackendQuery, 2);
  if (!backend || !AllDigitsOrPoints((*backend)[0]) || !AllDigitsOrPoints((*backend)[1])) {
    return "the ODBC connection's own session could not be read";
  }
  const std::string seen = "SELECT count(*)::text FROM pg_stat_activity WHERE pid = " + (*backend)[0] +
                           " AND extract(epoch FROM backend_start)::text = '" + (*backend)[1] + "'";
  const std::optional<Values> found = LibpqRow(session, seen, 1);
  // Only a count of exactly "1" passes: the libpq side must see the ODBC backend, with the same
  // pid and the same start.
  if (!found || (*found)[0] != "1") return "the libpq connection reaches another server than ODBC";
  return std::nullopt;
}

}  // namespace vardocket::libpq
