#include "attachment/register_attachment.h"

#include "attachment/attachment_statements.h"
#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "settings/messages.h"

namespace vardocket {
namespace {

// The count of a statement that ran when the driver could not give it.
constexpr int kRowsNotAvailable = -1;

// Rows already naming the file; a check that cannot run counts as none, and the
// INSERT then finds out for itself. Errors while counting or closing go up.
int CountRegisteredRows(CADODatabase& database, const ComposedStatement& select) {
  CADORecordset recordset(database);
  int rows = 0;
  if (recordset.Open(select.executedText, CADORecordset::kQuery, select.parameters)) rows = recordset.GetRecordCount();
  recordset.Close();
  return rows;
}

// The outcome of a file that is registered already: success, with nothing changed.
RegistrationResult FoundRegistered(const ComposedStatement& select, const RegistrationStepNote& note) {
  if (note) note(RegistrationStep::kFoundRegistered, select.displayText);
  return {RegistrationOutcome::kAlreadyRegistered, 1, select.displayText};
}

// A DELETE or INSERT that ran: success when it changed exactly one row.
RegistrationResult ChangedRows(int rows, RegistrationOutcome success, const ComposedStatement& change) {
  return {rows == 1 ? success : RegistrationOutcome::kFailed, rows, change.displayText};
}

// A DELETE or INSERT that raised an error: nothing changed, or, where the
// standby did not confirm the commit, changed on the primary alone.
RegistrationResult FailedChange(const CADODatabase& database, const ComposedStatement& change) {
  const DatabaseFailure failure = database.GetLastFailure();
  const RegistrationOutcome outcome = failure == DatabaseFailure::kCommitNotConfirmed
                                          ? RegistrationOutcome::kNotConfirmed
                                          : RegistrationOutcome::kFailed;
  return {outcome, 0, change.displayText, failure};
}

// Tells `note` that `change` is about to run.
void NoteChange(const ComposedStatement& change, const RegistrationStepNote& note) {
  if (note) note(RegistrationStep::kChangeToRun, change.displayText);
}

// A statement that ran but whose count of changed rows the driver could not
// give: the table itself tells whether the file is registered now.
bool RegisteredNow(CADODatabase& database, const std::string& fileName) {
  return CountRegisteredRows(database, ComposeSelectStatement(fileName)) > 0;
}

}  // namespace

int RegisterAttachment(CADODatabase& database, const AttachmentRequest& request,
                       std::string& statement) {
  const auto note = [&statement](RegistrationStep step, const std::string& shown) {
    statement = shown;
    NoteInDetailedLog(step, shown);
  };
  return ApplyRegistrationRule(database, request, note).count;
}

void NoteInDetailedLog(RegistrationStep step, const std::string& statement) {
  if (step == RegistrationStep::kChangeToRun) LogDetailed("Quary:" + statement + "\n");
  if (step == RegistrationStep::kFoundRegistered) LogDetailed("File Already Exists in Quary:" + statement + "\n");
}

RegistrationResult ApplyRegistrationRule(CADODatabase& database, const AttachmentRequest& request,
                                         const RegistrationStepNote& note) {
  const std::string entityCode =
      ComposeEntityCode(request.docType, request.docNumber, request.lineNumber);
  if (request.rollback) {
    const ComposedStatement remove = ComposeDeleteStatement(request, entityCode);
    NoteChange(remove, note);
    // A DELETE that ran and matched nothing (0 rows) is told apart from one
    // that failed (whose count is 0 as well); both fail the call.
    if (!database.Execute(remove.executedText, remove.parameters)) return FailedChange(database, remove);
    int rows = database.GetRecordsAffected();
    if (rows == kRowsNotAvailable) rows = RegisteredNow(database, request.fileName) ? 0 : 1;
    if (rows == 0) return {RegistrationOutcome::kNotFound, 0, remove.displayText};
    return ChangedRows(rows, RegistrationOutcome::kRolledBack, remove);
  }
  const ComposedStatement select = ComposeSelectStatement(request.fileName);
  if (note) note(RegistrationStep::kCheckComposed, select.displayText);
  if (CountRegisteredRows(database, select) > 0) return FoundRegistered(select, note);
  const ComposedStatement insert = ComposeInsertStatement(request, entityCode);
  NoteChange(insert, note);
  if (database.Execute(insert.executedText, insert.parameters)) {
    int rows = database.GetRecordsAffected();
    if (rows == kRowsNotAvailable) rows = RegisteredNow(database, request.fileName) ? 1 : 0;
    return ChangedRows(rows, RegistrationOutcome::kRegistered, insert);
  }
  // Another caller may have registered the same file between the check and
  // the INSERT; the unique index on FILE_NAME then refuses this one. Had this
  // call come a moment later it would have found the file, so when the file
  // is there now, the call ends as that one would. Any other failure, or a
  // refusal for another reason, stays a failure.
  if (database.GetLastErrorCode() == kIntegrityViolation && CountRegisteredRows(database, select) > 0) {
    return FoundRegistered(select, note);
  }
  return FailedChange(database, insert);
}

}  // namespace vardocket
