// What a connection is told and asked before its first batch: the form of
// its batches, whether the table's file names are unique, and the count
// that tells whether a commit was dropped after the fact.
#pragma once

#include <optional>
#include <string>

#include "database/ado_database.h"
#include "database/database_products.h"

namespace vardocket {

// Tells, after a batch's COMMIT succeeded, whether the server may have
// dropped the transaction all the same: a Galera node aborts a local
// transaction for a conflicting write replicated from another node, and a
// batch's rows sent as one array command have been seen lost that way with
// no error to the client. It reads the node's count of such aborts
// (DatabaseProduct::abortedTransactionsQuery): a count that has not moved
// since the last reading clears the batch at the cost of one small query;
// a count that moved (an abort of this transaction or of another client's),
// or that cannot be read, has the batch's new rows looked up.
class DroppedCommitWatch {
 public:
  // Takes the first reading on a freshly opened connection; where the
  // server drops no commits (a single server) nothing is watched.
  void Start(CADODatabase& database);
  // Whether a transaction committed since the last reading may have been dropped.
  bool MayHaveDropped(CADODatabase& database);

 private:
  std::optional<std::string> lastCount;
};

// Sets up a freshly opened connection for RegisterTogether (on PostgreSQL:
// look-ups through the index whatever the table's size) and chooses its
// form (BatchForm, database_products.h) from the product and what the
// database answers to the row's probe. What fails here only costs speed and
// is left alone.
BatchForm PrepareSessionForBatches(CADODatabase& database);

// Whether the database says that DOCUMENTS_MNG refuses a second row of a
// file name (a unique index on FILE_NAME alone); false when it cannot tell.
bool FileNamesAreUnique(CADODatabase& database);

}  // namespace vardocket
