// What a connection is told and asked before its first batch: the form of
// its batches (batch_registration.h), whether the table's file names are
// unique, and the count that tells whether a commit was dropped after the fact.
#include <string>

#include "attachment/batch_registration.h"
#include "database/ado_recordset.h"

namespace vardocket {
namespace {

// The first value of `query`'s first row; empty when there is none.
std::string QueryText(CADODatabase& database, const char* query) {
  std::string value;
  try {
    CADORecordset rows(database);
    if (rows.Open(query, CADORecordset::kQuery) && !rows.IsEOF()) rows.GetFieldValue(0, value);
  } catch (const _com_error&) {
    value.clear();
  }
  return value;
}

}  // namespace

BatchForm PrepareSessionForBatches(CADODatabase& database) {
  const DatabaseProduct& product = database.GetProduct();
  // PostgreSQL's look-ups through the index (see the product table).
  if (!product.batchSessionSetUp.empty()) database.Execute(std::string(product.batchSessionSetUp));
  switch (product.batchForm) {
    case BatchForm::kMultiRow:
    case BatchForm::kArrays:
      return product.batchForm;
    case BatchForm::kJson:
    case BatchForm::kRowArrays:
      // JSON_TABLE came with a release of the server, which its version names.
      return BatchFormAt(product, QueryText(database, "SELECT VERSION()"));
    case BatchForm::kJsonEach:
      // SQLite's JSON functions may be built in before the release that
      // brought them for all: asked of the database, not read from a version.
      return QueryText(database, "SELECT json_valid('[]')") == "1" ? BatchForm::kJsonEach : BatchForm::kMultiRow;
  }
  return BatchForm::kMultiRow;
}

void DroppedCommitWatch::Start(CADODatabase& database) {
  lastCount.reset();
  const std::string_view query = database.GetProduct().abortedTransactionsQuery;
  if (query.empty()) return;
  // NULL (read as empty): a server that drops nothing this way.
  std::string count = QueryText(database, std::string(query).c_str());
  if (!count.empty()) lastCount = std::move(count);
}

bool DroppedCommitWatch::MayHaveDropped(CADODatabase& database) {
  if (!lastCount) return false;
  std::string count = QueryText(database, std::string(database.GetProduct().abortedTransactionsQuery).c_str());
  if (count.empty()) return true;  // not known: the rows tell
  const bool moved = count != *lastCount;
  lastCount = std::move(count);
  return moved;
}

bool FileNamesAreUnique(CADODatabase& database) {
  const std::string_view query = database.GetProduct().uniqueFileNameIndexQuery;
  return !query.empty() && QueryText(database, std::string(query).c_str()) == "1";
}

}  // namespace vardocket
