// Registering a whole batch in a few statements instead of two per record:
// one query finds which of the batch's files are there already, and one
// INSERT per share of the rest adds them, all in one transaction. Each
// request's outcome is the one its vardocket call would have had in that
// order: a file already in the table, or named earlier in the batch, is
// already registered; every other file is registered with the values and
// SYSDATE of that call's INSERT.
//
// Whatever this cannot settle for certain it leaves to the caller, with
// nothing changed, to be done one request at a time: a failing statement (a
// text too long, a file registered meanwhile by someone else, a lost
// connection), a count that does not add up, and file names the table may
// compare loosely. The outcomes above rely on the table comparing file names
// byte for byte, as the tool's own schemas do; a table that matches a name
// other than byte for byte (folding case, accents or trailing spaces) is
// noticed when the query answers with a name not asked for, and suspected
// when two names of one batch differ only in ASCII case or trailing spaces.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attachment/attachment_request.h"
#include "database/ado_database.h"
#include "database/database_products.h"
#include "attachment/register_attachment.h"

namespace vardocket {

struct TogetherAttempt {
  enum class Verdict {
    kDone,        // committed; `outcomes` holds one per request (registered or already registered)
    kOneByOne,    // nothing changed: do this batch one request at a time
    kLooseNames,  // as kOneByOne; and the table compares file names loosely
  };
  Verdict verdict = Verdict::kOneByOne;
  std::vector<RegistrationOutcome> outcomes;
  // With kOneByOne: an INSERT met the unique index on a file that another
  // writer stored after the names query; the batch may simply be tried again.
  bool metOtherWriter = false;
  // With kOneByOne: a statement or transaction call failed (the connection
  // may be gone), rather than the batch being judged unfit to go together.
  bool statementFailed = false;
  // A file of the batch was in the table already (found by the names query,
  // or met by an INSERT tried first).
  bool metRegisteredFile = false;
  // With kOneByOne: the COMMIT itself failed. When the connection is gone
  // too, whether the server stored the batch before it went is not known.
  bool commitFailed = false;
  // With kOneByOne: the COMMIT succeeded, but the rows looked up after it
  // (DroppedCommitWatch) were not all there: the server dropped the
  // transaction, which stored nothing, and the batch may be tried again.
  bool committedRowsMissing = false;
  // With statementFailed: what the failing call met, its code and the
  // database's error text, as they were before the rollback that followed.
  DatabaseFailure failure = DatabaseFailure::kOther;
  HRESULT errorCode = 0;
  std::string errorText;
};

// In which order a batch meets the table.
enum class BatchOrder {
  // The names query, then the INSERT of the files it did not find.
  kNamesFirst,
  // Every file of the batch inserted at once, as if none were in the table;
  // when the INSERT meets one, all is rolled back and the batch goes names
  // first. It spares the names query where the files are new (a first run),
  // and is only sound where the table refuses a second row of a file name
  // (FileNamesAreUnique).
  kInsertFirst,
};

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
// form (BatchForm, database_products.h) from the product and version the
// database reports. What fails here only costs speed and is left alone.
BatchForm PrepareSessionForBatches(CADODatabase& database);

// Whether the database says that DOCUMENTS_MNG refuses a second row of a
// file name (a unique index on FILE_NAME alone); false when it cannot tell.
bool FileNamesAreUnique(CADODatabase& database);

// `fileName` as a table that ignores ASCII case and trailing spaces sees it.
std::string LooseFileNameKey(std::string_view fileName);

// The new rows go in in the order of their file names, so that two imports
// at once take the unique index's locks in one order: one waits for the
// other instead of both waiting for each other (a deadlock, which the
// database ends by failing one of them). An INSERT that meets a file the
// other stored meanwhile fails on the unique index, and the batch is tried
// again (TogetherAttempt::metOtherWriter).
// REQUIRES: `database` is open with no transaction; no request is a rollback;
// kInsertFirst only where FileNamesAreUnique.
// With a `watch` that is watching, a batch whose COMMIT it does not clear
// counts as done only once every new row is found after it.
TogetherAttempt RegisterTogether(CADODatabase& database, std::span<const AttachmentRequest> requests,
                                 BatchForm form, BatchOrder order = BatchOrder::kNamesFirst,
                                 DroppedCommitWatch* watch = nullptr);

}  // namespace vardocket
