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
  // Whether the form is there (a server's release, a library's build) is
  // asked of the database as its row says.
  const BatchFormProbe& probe = product.batchFormProbe;
  if (probe.query.empty()) return product.batchForm;
  return BatchFormFromProbe(product, QueryText(database, std::string(probe.query).c_str()));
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
