// The registration rule on a database that may fail under a statement and
// still have carried it out, as replicated databases do: a cluster aborts a
// transaction that conflicts with one on another node, and a primary that
// fails over takes the answer to a statement with it. The outcome is told
// only when it is known:
// - A transaction conflict (DatabaseFailure::kTransactionConflict) changed
//   nothing: the rule is tried again a few times after a short random pause;
//   a registration that still meets one ends as a file found registered
//   when the table has the file now, as after a unique-index refusal.
// - A lost connection (kConnectionLost) leaves the DELETE or INSERT's outcome
//   unknown: the connection is opened again within its time limit (a host
//   list then reaches the new primary) and the table decides. A file found
//   registered ends the registration as registered; a row of the rollback
//   found gone ends it as rolled back; otherwise the rule runs again.
//   Only when the table cannot be asked does the failure say that the
//   outcome is unknown.
#pragma once

#include <chrono>
#include <functional>

#include "attachment/register_attachment.h"
#include "database/reopen.h"

namespace vardocket {

struct RecoveryPolicy {
  // Tries of the rule that meet a transaction conflict, the first included.
  int conflictTries = 3;
  // The random pause before another try: between these, so that two callers
  // that conflicted do not meet again at once.
  std::chrono::milliseconds shortestConflictPause{20};
  std::chrono::milliseconds longestConflictPause{200};
  // How often the rule runs again on a connection opened again after it was lost.
  int reopenTries = 3;
  ReopenPolicy reopen;
};

// A pause between policy.shortestConflictPause and longestConflictPause,
// drawn at random.
std::chrono::milliseconds RandomConflictPause(const RecoveryPolicy& policy);

// Pauses for `duration` with policy.pause, or the platform's sleep.
void PauseFor(const ReopenPolicy& policy, std::chrono::milliseconds duration);

// The outcome of ApplyRegistrationRule as the table has it after the
// failures above. Its failureText holds, for a failed outcome, the last
// error to show: the database's own, followed, when the outcome is unknown,
// by why and by the error of the last attempt to open the connection.
RegistrationResult ApplyRegistrationRuleToKnownOutcome(CADODatabase& database, const AttachmentRequest& request,
                                                       const RegistrationStepNote& note = {},
                                                       const RecoveryPolicy& policy = {});

}  // namespace vardocket
