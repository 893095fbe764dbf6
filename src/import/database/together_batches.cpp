// The importer's batches done together (batch_registration.h), and what it
// does next when a batch does not go together.
#include "attachment/batch_forms.h"
#include "attachment/batch_registration.h"
#include "import/database/batch_item_results.h"
#include "import/database/database_batch_importer.h"
#include "import/database/run_stop_messages.h"

namespace vardocket {
namespace {

// How often a batch is tried together again after a reconnect or after
// another writer stored some of its files first, before it goes one request
// at a time.
constexpr int kTogetherTries = 3;

enum class NextStep {
  kOneByOne,          // the batch one request at a time
  kLooseNames,        // so, and every later batch too
  kAgainAfterPause,   // nothing of it is stored: again, names first, after a short random pause
  kStopCannotStore,   // the run stops: nothing can be stored now
  kStopCommitInDoubt, // the run stops: a COMMIT that may still be stored
  kAskTheConnection,  // again when the connection answers or opens again
};

// What the importer does after a batch failed to go together with `failure`.
NextStep NextStepAfter(const BatchFailure& failure) {
  switch (failure.kind) {
    case BatchFailureKind::kUnfit: return NextStep::kOneByOne;
    case BatchFailureKind::kLooseNames: return NextStep::kLooseNames;
    // The server dropped the batch after its COMMIT.
    case BatchFailureKind::kClusterAbort: return NextStep::kAgainAfterPause;
    case BatchFailureKind::kAnotherWriter:
    case BatchFailureKind::kStatementFailed:
    case BatchFailureKind::kCommitInDoubt: break;
  }
  // The server rolled the batch back.
  if (failure.failure == DatabaseFailure::kTransactionConflict) return NextStep::kAgainAfterPause;
  if (failure.failure == DatabaseFailure::kCannotStore) return NextStep::kStopCannotStore;
  if (failure.kind == BatchFailureKind::kCommitInDoubt && CommitOutcomeOpen(failure.failure, failure.errorCode)) {
    return NextStep::kStopCommitInDoubt;
  }
  return NextStep::kAskTheConnection;
}

}  // namespace

bool DatabaseBatchImporter::RegisterBatchTogether(std::span<const AttachmentRequest> requests,
                                                  std::vector<BatchItemResult>& results) {
  if (requests.front().rollback) return false;
  // Whether a COMMIT of this batch went unanswered with its connection.
  bool commitUnanswered = false;
  for (int tries = 0; tries < kTogetherTries && !stopMessage && !namesCompareLoosely; ++tries) {
    const bool throughChannel = channel != nullptr;
    TogetherAttempt attempt = AttemptTogether(requests);
    if (fileNamesUnique) order = attempt.metRegisteredFile ? BatchOrder::kNamesFirst : BatchOrder::kInsertFirst;
    if (attempt.outcomes) {
      results = RecordResultsOf(*attempt.outcomes);
      return true;
    }
    const BatchFailure& failure = attempt.outcomes.Error();
    switch (NextStepAfter(failure)) {
      case NextStep::kOneByOne: return false;
      case NextStep::kLooseNames:
        namesCompareLoosely = true;
        return false;
      case NextStep::kAgainAfterPause:
        // So as not to meet the same writer at once; names first, so that
        // what another writer stored meanwhile is found.
        order = BatchOrder::kNamesFirst;
        PauseFor(recovery.reopen, RandomConflictPause(recovery));
        continue;
      case NextStep::kStopCannotStore:
        results.assign(requests.size(), FailedItem(kCannotStoreMessage));
        stopMessage = kCannotStoreStop + failure.errorText;
        return true;
      case NextStep::kStopCommitInDoubt:
        results.resize(requests.size());
        StopAfterUnknownCommit(failure.failure, failure.errorText, results, 0, requests.size());
        return true;
      case NextStep::kAskTheConnection: break;
    }
    // Nothing of the batch was kept. A connection that went away is opened
    // again and the batch redone; files that another writer stored in the
    // meantime are found by the next attempt's names query, and so are the
    // batch's own when the server stored them before the connection went
    // during the COMMIT (they are then reported already registered). Any
    // other failure is left to the requests one at a time. A bulk channel
    // whose own connection went is opened again beside one that answers.
    if (throughChannel && failure.failure == DatabaseFailure::kConnectionLost && ConnectionAnswers()) {
      commitUnanswered = commitUnanswered || failure.kind == BatchFailureKind::kCommitInDoubt;
      OpenBulkChannel();
      continue;
    }
    if (ConnectionAnswers()) {
      if (failure.kind != BatchFailureKind::kAnotherWriter) return RegisterInPlainForm(requests, results);
    } else {
      commitUnanswered = commitUnanswered || failure.kind == BatchFailureKind::kCommitInDoubt;
      if (!Reconnect()) {
        // The run stops here; what a COMMIT without an answer left is not
        // known, and nothing else of the batch was done.
        if (!commitUnanswered) return false;
        results.assign(requests.size(), FailedItem(kNotKnownMessage));
        return true;
      }
    }
  }
  return false;
}

bool DatabaseBatchImporter::RegisterInPlainForm(std::span<const AttachmentRequest> requests,
                                                std::vector<BatchItemResult>& results) {
  if (BatchFormRowOf(form).plain && !channel) return false;
  // A server that refuses the product's batch form or its bulk channel (one
  // older than it reported, or one set up without what the form uses, a
  // user without the right to COPY) takes the form every database knows
  // from now on; a batch that fails in that form too held a record that
  // fails on its own.
  TogetherAttempt attempt = RegisterTogether(database, requests, kPlainBatchForm, order, &droppedCommits);
  if (!attempt.outcomes) {
    if (attempt.outcomes.Error().kind == BatchFailureKind::kLooseNames) namesCompareLoosely = true;
    return false;
  }
  form = kPlainBatchForm;
  channel.reset();
  results = RecordResultsOf(*attempt.outcomes);
  return true;
}

}  // namespace vardocket
