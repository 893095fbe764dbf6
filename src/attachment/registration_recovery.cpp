/*
 * Runs the registration rule until its outcome is known. Transaction conflicts are retried after
 * random pauses, up to a set number of runs. A lost connection is reopened, and the table is asked
 * whether the interrupted change took effect before the rule runs again. Look-ups go through
 * FindsRow, which tells "no row" apart from "could not ask". Pauses go through the policy's hook
 * when one is given.
 */
#include "attachment/registration_recovery.h"

#include <random>

#include "attachment/attachment_statements.h"
#include "database/ado_recordset.h"
#include "platform/sleep.h"

namespace vardocket {
namespace {

// Only kFailed counts as failed. kNotConfirmed is never retried, since that change is already
// committed on the primary.
bool Failed(const RegistrationResult& result) { return result.outcome == RegistrationOutcome::kFailed; }

// Whether `query` finds a row; nullopt when it cannot run.
std::optional<bool> FindsRow(CADODatabase& database, const ComposedStatement& query) {
  CADORecordset recordset(database);
  // A query that cannot open gives nullopt rather than false, so callers can tell "cannot ask"
  // from "no row".
  if (!recordset.Open(query.executedText, CADORecordset::kQuery, query.parameters)) return std::nullopt;
  const bool found = recordset.GetRecordCount() > 0;
  recordset.Close();
  return found;
}

// The rule, tried again while it meets transaction conflicts; then, for a
// registration, the table decides as after a unique-index refusal.
RegistrationResult ApplyThroughConflicts(CADODatabase& database, const AttachmentRequest& request,
                                         const RegistrationStepNote& note, const RecoveryPolicy& policy) {
  RegistrationResult result = ApplyRegistrationRule(database, request, note);
  // `tries` counts the runs made so far. With conflictTries 3 the rule runs at most three times:
  // after runs 1 and 2 it pauses, and after run 3 it gives up.
  for (int tries = 1; Failed(result) && result.failure == DatabaseFailure::kTransactionConflict; ++tries) {
    if (tries >= policy.conflictTries) {
      const ComposedStatement select = ComposeSelectStatement(request.fileName);
      // value_or(false) treats a look-up that cannot run as "not there", so the conflict failure
      // stands. A rollback never takes this way out.
      if (!request.rollback && FindsRow(database, select).value_or(false)) {
        if (note) note(RegistrationStep::kFoundRegistered, select.displayText);
        return {RegistrationOutcome::kAlreadyRegistered, 1, select.displayText};
      }
      break;
    }
    PauseFor(policy.reopen, RandomConflictPause(policy));
    result = ApplyRegistrationRule(database, request, note);
  }
  return result;
}

// On a connection opened again: the outcome the table shows for the change
// that was under way when the connection went, or nullopt when the table
// does not show it done (or cannot be asked) and the rule must run again.
std::optional<RegistrationResult> OutcomeFoundInTable(CADODatabase& database, const AttachmentRequest& request,
                                                      const RegistrationResult& lost) {
  if (request.rollback) {
    const std::string entityCode = ComposeEntityCode(request.docType, request.docNumber, request.lineNumber);
    // Only a definite false means the DELETE took effect. A row still there, or a query that
    // cannot run, sends the rule round again.
    const std::optional<bool> rowThere = FindsRow(database, ComposeRegisteredRowQuery(request, entityCode));
    if (rowThere == false) return RegistrationResult{RegistrationOutcome::kRolledBack, 1, lost.statement};
    return std::nullopt;
  }
  // Comparing with true makes a failed look-up (nullopt) mean "run again".
  if (FindsRow(database, ComposeSelectStatement(request.fileName)) == true) {
    return RegistrationResult{RegistrationOutcome::kRegistered, 1, lost.statement};
  }
  return std::nullopt;
}

constexpr char kOutcomeUnknown[] =
    "The statement's outcome is unknown: the connection to the database was lost while it ran, and it could "
    "not be opened again to look the file up. Look the file up before calling again.\n";

}  // namespace

std::chrono::milliseconds RandomConflictPause(const RecoveryPolicy& policy) {
  // The generator is seeded once per process and shared by every call.
  static std::minstd_rand generator{std::random_device{}()};
  // Both bounds are inclusive: a pause of 100 to 300 ms can be exactly 100 or exactly 300.
  std::uniform_int_distribution<long long> spread(policy.shortestConflictPause.count(),
                                                  policy.longestConflictPause.count());
  return std::chrono::milliseconds(spread(generator));
}

void PauseFor(const ReopenPolicy& policy, std::chrono::milliseconds duration) {
  if (policy.pause) {
    policy.pause(duration);
  } else {
    SleepMilliseconds(static_cast<unsigned>(duration.count()));
  }
}

RegistrationResult ApplyRegistrationRuleToKnownOutcome(CADODatabase& database, const AttachmentRequest& request,
                                                       const RegistrationStepNote& note,
                                                       const RecoveryPolicy& policy) {
  RegistrationResult result = ApplyThroughConflicts(database, request, note, policy);
  for (int reopened = 0; Failed(result) && result.failure == DatabaseFailure::kConnectionLost; ++reopened) {
    // The error is kept before ReopenWithin replaces the connection's last error.
    const std::string lostError = database.GetLastErrorString();
    if (reopened >= policy.reopenTries || !ReopenWithin(database, policy.reopen)) {
      result.failureText =
          lostError + kOutcomeUnknown + (reopened >= policy.reopenTries ? "" : database.GetLastErrorString());
      return result;
    }
    if (std::optional<RegistrationResult> found = OutcomeFoundInTable(database, request, result)) return *found;
    result = ApplyThroughConflicts(database, request, note, policy);
  }
  // A success, whose count is 1, leaves failureText empty.
  if (result.count != 1) result.failureText = database.GetLastErrorString();
  return result;
}

}  // namespace vardocket
