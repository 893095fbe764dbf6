// The one database change of a run: a rollback deletes the row naming the
// file; otherwise, unless a row with the same file name exists already, the new
// row is inserted.
#pragma once

#include <functional>
#include <string>

#include "attachment/attachment_request.h"
#include "database/com_error.h"

namespace vardocket {

class CADODatabase;

// The documented entry, kept for callers: ApplyRegistrationRule with its
// detailed-log lines (NoteInDetailedLog), its result the rule's count.
// Returns 1 when the file name is registered already, also when the INSERT
// was refused by the unique index because another caller registered the file
// meanwhile; otherwise the number of rows the DELETE or INSERT affected (0
// when it failed). `statement` receives each statement as it is composed, so
// it holds the last one for the caller's failure message, also when an error
// goes up. Errors raised while the duplicate check counts or closes its rows
// reach the caller as _com_error, before any change is made.
int RegisterAttachment(CADODatabase& database, const AttachmentRequest& request,
                       std::string& statement);

// What the call did, as the audit log names it.
enum class RegistrationOutcome {
  kRegistered,         // the INSERT added the row
  kAlreadyRegistered,  // the file was there (before the check, or after a lost race)
  kRolledBack,         // the DELETE removed the row
  kNotFound,           // the DELETE ran and matched no row
  kFailed,             // a statement failed, or changed a number of rows other than one
  // The change is committed on the primary server, but its synchronous
  // standby did not confirm it: a failure to the caller, who finds the
  // change made when calling again.
  kNotConfirmed,
};

struct RegistrationResult {
  RegistrationOutcome outcome = RegistrationOutcome::kFailed;
  int count = 0;  // what RegisterAttachment returns
  // The last statement composed, as people are shown it (for a failure message).
  std::string statement;
  // With kFailed or kNotConfirmed after a DELETE or INSERT that raised an
  // error: what that error means (CADODatabase::GetLastFailure).
  DatabaseFailure failure = DatabaseFailure::kOther;
  // With a failed outcome from ApplyRegistrationRuleToKnownOutcome: the last
  // error to show (see there).
  std::string failureText = {};
};

// The points of the rule that a caller may tell as the rule reaches them.
enum class RegistrationStep {
  kCheckComposed,    // the duplicate check, about to run
  kChangeToRun,      // the DELETE or INSERT, about to run
  kFoundRegistered,  // the check found the file (before the INSERT, or after a lost race)
};
using RegistrationStepNote = std::function<void(RegistrationStep step, const std::string& statement)>;

// The rule itself: the same statements as RegisterAttachment, its outcome
// given as a value, and nothing written anywhere. `note`, when given, hears
// each step before the rule goes on, so that what it shows comes before a
// statement that hangs or an error that goes up. The outcome is one of the
// successes exactly when `count` is 1.
RegistrationResult ApplyRegistrationRule(CADODatabase& database, const AttachmentRequest& request,
                                         const RegistrationStepNote& note = {});

// RegisterAttachment's detailed-log line for `step`, if it has one.
void NoteInDetailedLog(RegistrationStep step, const std::string& statement);

}  // namespace vardocket
