/*
 * Maps the registration rule's outcomes onto the import's record outcomes and builds failed items.
 * It also decides whether a failed COMMIT leaves the batch's fate unknown.
 */
#include "import/database/batch_item_results.h"

namespace vardocket {

RecordOutcome RecordOutcomeOf(RegistrationOutcome outcome) {
  switch (outcome) {
    case RegistrationOutcome::kRegistered: return RecordOutcome::kRegistered;
    case RegistrationOutcome::kAlreadyRegistered: return RecordOutcome::kAlreadyRegistered;
    case RegistrationOutcome::kRolledBack: return RecordOutcome::kRolledBack;
    case RegistrationOutcome::kNotFound: return RecordOutcome::kNotFound;
    case RegistrationOutcome::kFailed:
    // A failed registration and an unconfirmed one both fall through to kFailed; the caller adds
    // the message.
    case RegistrationOutcome::kNotConfirmed: break;
  }
  return RecordOutcome::kFailed;
}

std::vector<BatchItemResult> RecordResultsOf(const std::vector<RegistrationOutcome>& outcomes) {
  std::vector<BatchItemResult> results;
  results.reserve(outcomes.size());
  for (const RegistrationOutcome outcome : outcomes) results.push_back({RecordOutcomeOf(outcome), ""});
  return results;
}

BatchItemResult FailedItem(std::string message) { return {RecordOutcome::kFailed, std::move(message)}; }

bool CommitOutcomeOpen(DatabaseFailure failure, HRESULT code) {
  // An unconfirmed commit, or any timeout, may still have been stored, so neither counts as
  // refused.
  return failure == DatabaseFailure::kCommitNotConfirmed || code == kTimeoutExpired;
}

}  // namespace vardocket
