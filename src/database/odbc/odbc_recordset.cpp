/*
 * Implements Recordset over the rows that OdbcConnection::RunQuery has already fetched in full,
 * keeping only those rows and a position. Every call except GetState and the setters requires a
 * successful Open first and raises ObjectClosedError otherwise; the setters ignore their
 * arguments.
 */
#include "database/odbc/odbc_recordset.h"

#include "database/odbc/object_state_errors.h"
#include "database/odbc/odbc_connection.h"

namespace vardocket::odbc {
namespace {

constexpr char kObjectName[] = "Recordset";

}  // namespace

void OdbcRecordset::PutCursorType(long /*cursorType*/) {}

void OdbcRecordset::PutCursorLocation(long /*location*/) {}

void OdbcRecordset::Open(const std::string& source, const StatementParameters& parameters,
                         const std::shared_ptr<ado::Connection>& activeConnection, long /*cursorType*/, long /*lockType*/,
                         long /*options*/) {
  if (open) throw ObjectOpenError(kObjectName);
  // The cast gives null for another component's connection, which is then rejected like a closed
  // one.
  auto* connection = dynamic_cast<OdbcConnection*>(&ado::Require(activeConnection));
  if (connection == nullptr || !connection->IsConnected()) throw InvalidConnectionError(kObjectName);
  QueryOutcome outcome = connection->RunQuery(source, parameters);
  // A statement without result columns has already run; the recordset stays closed with its rows
  // untouched.
  if (!outcome.producedResult) return;
  rows = std::move(outcome.rows);
  position = 0;
  open = true;
}

long OdbcRecordset::GetRecordCount() {
  RequireOpen();
  return static_cast<long>(rows.size());
}

bool OdbcRecordset::IsEOF() {
  RequireOpen();
  return position >= rows.size();
}

void OdbcRecordset::MoveFirst() {
  RequireOpen();
  position = 0;
}

void OdbcRecordset::MoveNext() {
  RequireOpen();
  // From the last row, MoveNext reaches rows.size(), which is EOF; a further call raises.
  if (position >= rows.size()) throw NoCurrentRecordError(kObjectName);
  ++position;
}

std::optional<std::string> OdbcRecordset::GetCollect(long index) {
  RequireOpen();
  if (position >= rows.size()) throw NoCurrentRecordError(kObjectName);
  const ResultRow& row = rows[position];
  // Columns are 0-based here: with 3 columns, index 3 raises ItemNotFoundError.
  if (index < 0 || static_cast<std::size_t>(index) >= row.size()) throw ItemNotFoundError(kObjectName);
  return row[static_cast<std::size_t>(index)];
}

long OdbcRecordset::GetState() { return open ? ado::adStateOpen : ado::adStateClosed; }

void OdbcRecordset::PutSort(const std::string& /*criteria*/) {}

// Closing an already closed recordset raises rather than being ignored.
void OdbcRecordset::Close() {
  RequireOpen();
  open = false;
  rows.clear();
  position = 0;
}

void OdbcRecordset::RequireOpen() const {
  if (!open) throw ObjectClosedError(kObjectName);
}

}  // namespace vardocket::odbc
