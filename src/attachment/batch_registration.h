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

#include <span>
#include <string>
#include <vector>

#include "attachment/attachment_request.h"
#include "attachment/batch_session.h"
#include "attachment/register_attachment.h"
#include "database/ado_database.h"
#include "database/database_products.h"
#include "database/result.h"

namespace vardocket {

// Why a batch did not go together. Nothing of it is stored, except that
// after kCommitInDoubt whether the server stored it is not known.
enum class BatchFailureKind {
  // Judged unfit to go together (look-alike names, a count that does not
  // add up): the batch is for one request at a time.
  kUnfit,
  // As kUnfit; and the table compares file names loosely.
  kLooseNames,
  // An INSERT met the unique index on a file that another writer stored
  // after the names query: the batch may simply be tried again.
  kAnotherWriter,
  // A statement or transaction call failed (the connection may be gone).
  kStatementFailed,
  // The COMMIT failed, or the rows looked up after it could not be: when
  // the connection is gone too, its outcome is not known.
  kCommitInDoubt,
  // The COMMIT succeeded, but the rows looked up after it
  // (DroppedCommitWatch) were not all there: the server dropped the
  // transaction, which stored nothing, and the batch may be tried again.
  kClusterAbort,
};

struct BatchFailure {
  BatchFailureKind kind = BatchFailureKind::kUnfit;
  // With a failing call (kAnotherWriter, kStatementFailed, kCommitInDoubt):
  // what it met, its code and the database's error text, as they were
  // before the rollback that followed.
  DatabaseFailure failure = DatabaseFailure::kOther;
  HRESULT errorCode = 0;
  std::string errorText;
};

struct TogetherAttempt {
  // Committed: one outcome per request (registered or already registered).
  Result<std::vector<RegistrationOutcome>, BatchFailure> outcomes;
  // Whatever the outcome: a file of the batch was in the table already
  // (found by the names query, or met by an INSERT tried first).
  bool metRegisteredFile = false;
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

// A failure that no failing call explains.
BatchFailure JudgedFailure(BatchFailureKind kind);

// The rule of order that every way of sending a batch together shares
// (the ODBC forms, COPY, the SQLite library): a batch with look-alike names
// is unfit; insert-first tries every file at once and, refused by the
// unique index, goes names first; names-first asks the table, then inserts
// the rest. `way` holds the batch's `names`, its `registered` and `added`
// and `anyRegistered`, and its own InsertAll() and NamesFirst().
template <typename Way>
TogetherAttempt RunTogetherInOrder(Way& way, BatchOrder order) {
  way.registered.assign(way.names.Distinct().size(), false);
  if (way.names.HasLookAlikes()) return {Failure{JudgedFailure(BatchFailureKind::kUnfit)}, false};
  if (order == BatchOrder::kInsertFirst) {
    auto inserted = way.InsertAll();
    // The unique index refused a file: one the table has, or one another
    // writer stored meanwhile; the names query tells which.
    if (inserted || inserted.Error().kind != BatchFailureKind::kAnotherWriter) return {std::move(inserted), false};
    way.added.clear();
    return {way.NamesFirst(), true};
  }
  auto outcomes = way.NamesFirst();
  return {std::move(outcomes), way.anyRegistered};
}

// The new rows go in in the order of their file names, so that two imports
// at once take the unique index's locks in one order: one waits for the
// other instead of both waiting for each other (a deadlock, which the
// database ends by failing one of them). An INSERT that meets a file the
// other stored meanwhile fails on the unique index, and the batch is tried
// again (BatchFailureKind::kAnotherWriter).
// REQUIRES: `database` is open with no transaction; no request is a rollback;
// kInsertFirst only where FileNamesAreUnique.
// With a `watch` that is watching, a batch whose COMMIT it does not clear
// counts as done only once every new row is found after it.
TogetherAttempt RegisterTogether(CADODatabase& database, std::span<const AttachmentRequest> requests,
                                 BatchForm form, BatchOrder order = BatchOrder::kNamesFirst,
                                 DroppedCommitWatch* watch = nullptr);

}  // namespace vardocket
