#include "attachment/batch_session.h"

#include <string>
#include <string_view>

#include "database/ado_recordset.h"

namespace vardocket {
namespace {

// The first value of `query`'s first row; empty when there is none.
std::string QueryText(CADODatabase& database, std::string_view query) {
  std::string value;
  try {
    CADORecordset rows(database);
    if (rows.Open(std::string(query), CADORecordset::kQuery) && !rows.IsEOF()) rows.GetFieldValue(0, value);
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
  return BatchFormFromProbe(product, QueryText(database, probe.query));
}

void DroppedCommitWatch::Start(CADODatabase& database) {
  lastCount.reset();
  const std::string_view query = database.GetProduct().abortedTransactionsQuery;
  if (query.empty()) return;
  // NULL (read as empty): a server that drops nothing this way.
  std::string count = QueryText(database, query);
  if (!count.empty()) lastCount = std::move(count);
}

bool DroppedCommitWatch::MayHaveDropped(CADODatabase& database) {
  if (!lastCount) return false;
  std::string count = QueryText(database, database.GetProduct().abortedTransactionsQuery);
  if (count.empty()) return true;  // not known: the rows tell
  const bool moved = count != *lastCount;
  lastCount = std::move(count);
  return moved;
}

bool FileNamesAreUnique(CADODatabase& database) {
  const std::string_view query = database.GetProduct().uniqueFileNameIndexQuery;
  return !query.empty() && QueryText(database, query) == "1";
}

}  // namespace vardocket
