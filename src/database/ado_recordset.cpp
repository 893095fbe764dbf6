#include "database/ado_recordset.h"

#include "database/ado_database.h"
#include "platform/multibyte_text.h"

namespace vardocket {

CADORecordset::CADORecordset(const CADODatabase& database)
    : recordset(ado::GetComponent().CreateRecordset()), connection(database.GetConnection()) {}

CADORecordset::~CADORecordset() {
  // A destructor must not throw; a result that fails to close goes with its object.
  try {
    Close();
  } catch (const _com_error&) {
  }
}

bool CADORecordset::Open(const std::string& text, int /*option*/, const StatementParameters& parameters) {
  // Closing a previous result is outside the handler: its errors reach the caller.
  Close();
  if (!text.empty()) {
    query = text;
    queryParameters = parameters;
  }
  query = std::string(TrimLeadingWhiteSpace(query));
  try {
    ado::Recordset& target = ado::Require(recordset);
    target.PutCursorType(ado::adOpenStatic);
    target.PutCursorLocation(ado::adUseClient);
    target.Open(query, queryParameters, connection, ado::adOpenStatic, ado::adLockOptimistic, ado::adCmdUnknown);
    return true;
  } catch (const _com_error&) {
    return false;
  }
}

int CADORecordset::GetRecordCount() {
  ado::Recordset& target = ado::Require(recordset);
  long count = target.GetRecordCount();
  if (count != -1) return static_cast<int>(count);
  // The component could not tell the count: walk the rows.
  count = 0;
  if (!target.IsEOF()) target.MoveFirst();
  while (!target.IsEOF()) {
    ++count;
    target.MoveNext();
  }
  if (count > 0) target.MoveFirst();
  return static_cast<int>(count);
}

bool CADORecordset::IsEOF() { return ado::Require(recordset).IsEOF(); }

void CADORecordset::MoveNext() { ado::Require(recordset).MoveNext(); }

bool CADORecordset::GetFieldValue(int index, std::string& value) {
  std::optional<std::string> field = ado::Require(recordset).GetCollect(index);
  value = field ? std::move(*field) : std::string();
  return field.has_value();
}

bool CADORecordset::IsOpen() {
  if (!recordset || !connection) return false;
  if (connection->GetState() == ado::adStateClosed) return false;
  return recordset->GetState() != ado::adStateClosed;
}

void CADORecordset::Close() {
  if (!IsOpen()) return;
  recordset->PutSort("");
  recordset->Close();
}

}  // namespace vardocket
