#include "import/database/database_batch_importer.h"

#include <algorithm>

#include "attachment/register_attachment.h"
#include "attachment/registration_recovery.h"
#include "database/ado_recordset.h"
#include "configured_database/com_error_report.h"
#include "attachment/batch_registration.h"
#include "platform/stop_signals.h"

namespace vardocket {
namespace {

// Answered by every database the tool works with, and by nothing else.
constexpr char kLivenessQuery[] = "SELECT 1";
// How often a batch is tried together again after a reconnect or after
// another writer stored some of its files first, before it goes one request
// at a time.
constexpr int kTogetherTries = 3;
constexpr char kNotDoneMessage[] =
    "not done: the connection to the database was lost; run the same file again to finish";
// A transaction whose COMMIT got no answer before the connection went: the
// server may have stored it. Running the file again tells which.
constexpr char kNotKnownMessage[] =
    "not known whether done: the connection to the database was lost while its transaction was being "
    "committed; run the same file again to finish (what was stored is then reported as already registered)";
constexpr char kNotConfirmedMessage[] =
    "not known whether done: its transaction is stored on the primary server, but the synchronous standby did "
    "not confirm it within the command's time limit; run the same file again once the standby is back (what was "
    "stored is then reported as already registered)";
constexpr char kCommitTimedOutMessage[] =
    "not known whether done: its transaction's COMMIT did not end within the command's time limit; run the same "
    "file again to finish (what was stored is then reported as already registered)";
constexpr char kNotConfirmedStop[] =
    "The import stops: the synchronous standby did not confirm a commit within the command's time limit "
    "(CommandTimeout), and every later commit would wait as long. The records of that commit are stored on the "
    "primary server but not confirmed, and the records after them were not sent. Once the standby is back (or "
    "no longer required), run the same file again to finish.\n";
constexpr char kCommitTimedOutStop[] =
    "The import stops: a COMMIT did not end within the command's time limit (CommandTimeout); its records are "
    "not known to be done, and the records after them were not sent. Run the same file again to finish.\n";
constexpr char kCannotStoreMessage[] =
    "not done: the database could not store its batch (a full disk, a read-only database or a storage fault); "
    "run the same file again once it can";
constexpr char kCannotStoreStop[] =
    "The import stops: the database cannot store anything now (a full disk, a read-only database or a storage "
    "fault), and every later record would fail the same way. Run the same file again once it can store again; "
    "what was stored is then reported as already registered.\n";
constexpr char kLostStop[] =
    "The connection to the database was lost and could not be opened again; the records not done are listed as "
    "failed. Run the same file again to finish them.\n";

// Why the run stops after its lost connection could not be opened again:
// its time ran out (with `error`, the last attempt's), or a stop signal
// ended the attempts.
std::string LostConnectionStop(const std::string& error) {
  if (StopSignalArrived()) {
    return "stopped by " + StopSignalName() + " while the lost connection to the database was being opened again; "
           "the records not done are listed as failed. Run the same file again to finish them.\n";
  }
  return kLostStop + error;
}

// Whether a COMMIT that failed with `failure` and `code` may have stored its
// transaction all the same, or may still do so.
bool CommitOutcomeOpen(DatabaseFailure failure, HRESULT code) {
  return failure == DatabaseFailure::kCommitNotConfirmed || code == kTimeoutExpired;
}

BatchItemResult Failed(std::string message) { return {RecordOutcome::kFailed, std::move(message)}; }

// The import's name for what the registration rule did.
RecordOutcome RecordOutcomeOf(RegistrationOutcome outcome) {
  switch (outcome) {
    case RegistrationOutcome::kRegistered: return RecordOutcome::kRegistered;
    case RegistrationOutcome::kAlreadyRegistered: return RecordOutcome::kAlreadyRegistered;
    case RegistrationOutcome::kRolledBack: return RecordOutcome::kRolledBack;
    case RegistrationOutcome::kNotFound: return RecordOutcome::kNotFound;
    case RegistrationOutcome::kFailed:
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

// What the vardocket call shows when its statement affected no row.
std::string NoRowsAffectedMessage(const std::string& statement, const std::string& error) {
  return "Error in query, no records Affected from query:\n" + statement + "\n" + error + "\n";
}

}  // namespace

std::string ComposeRaisedErrorMessage(const AttachmentRequest& request, const _com_error& error) {
  // The arguments of the vardocket call this request stands for, one a line.
  std::string arguments = "\nvardocket\n" + std::to_string(request.firmCode) + "\n" +
                          std::to_string(request.docType) + "\n" + request.docNumber + "\n" + request.fileName +
                          "\n" + request.userName + "\n" + request.description + "\n" +
                          std::to_string(request.lineNumber) + "\n";
  if (request.rollback) arguments += "/rollback\n";
  return arguments + FormatComErrorReport(error);
}

DatabaseBatchImporter::DatabaseBatchImporter(CADODatabase& database, ReopenPolicy reconnect)
    : database(database) {
  recovery.reopen = std::move(reconnect);
  if (!recovery.reopen.giveUp) recovery.reopen.giveUp = [] { return StopSignalArrived(); };
  recovery.reopen.reopened = [this] { PrepareSession(); };
  if (database.GetProduct().singleWriter) writerTurns.emplace(SystemWriterTurns());
  PrepareSession();
}

void DatabaseBatchImporter::PrepareSession() {
  form = PrepareSessionForBatches(database);
  fileNamesUnique = FileNamesAreUnique(database);
  order = fileNamesUnique ? BatchOrder::kInsertFirst : BatchOrder::kNamesFirst;
  droppedCommits.Start(database);
}

BatchAnswer DatabaseBatchImporter::ImportBatch(std::span<const AttachmentRequest> requests) {
  BatchAnswer answer;
  if (!RegisterBatchTogether(requests, answer.results)) {
    answer.results.assign(requests.size(), BatchItemResult{});
    DoRange(requests, 0, requests.size(), answer.results);
  }
  if (writerTurns) writerTurns->AfterBatch();
  answer.stopMessage = stopMessage;
  return answer;
}

bool DatabaseBatchImporter::RegisterBatchTogether(std::span<const AttachmentRequest> requests,
                                                  std::vector<BatchItemResult>& results) {
  if (requests.front().rollback) return false;
  // Whether a COMMIT of this batch went unanswered with its connection.
  bool commitUnanswered = false;
  for (int tries = 0; tries < kTogetherTries && !stopMessage && !namesCompareLoosely; ++tries) {
    TogetherAttempt attempt = RegisterTogether(database, requests, form, order, &droppedCommits);
    if (fileNamesUnique) order = attempt.metRegisteredFile ? BatchOrder::kNamesFirst : BatchOrder::kInsertFirst;
    if (attempt.verdict == TogetherAttempt::Verdict::kDone) {
      results = RecordResultsOf(attempt.outcomes);
      return true;
    }
    if (attempt.verdict == TogetherAttempt::Verdict::kLooseNames) {
      namesCompareLoosely = true;
      return false;
    }
    if (attempt.committedRowsMissing ||
        (attempt.statementFailed && attempt.failure == DatabaseFailure::kTransactionConflict)) {
      // The server rolled the batch back, or dropped it after its COMMIT:
      // nothing of it is stored. It goes again after a short random pause,
      // so as not to meet the same writer at once, names first, so that
      // what another writer stored meanwhile is found.
      order = BatchOrder::kNamesFirst;
      PauseFor(recovery.reopen, RandomConflictPause(recovery));
      continue;
    }
    if (attempt.statementFailed && attempt.failure == DatabaseFailure::kCannotStore) {
      results.assign(requests.size(), Failed(kCannotStoreMessage));
      stopMessage = kCannotStoreStop + attempt.errorText;
      return true;
    }
    if (attempt.commitFailed && CommitOutcomeOpen(attempt.failure, attempt.errorCode)) {
      results.resize(requests.size());
      StopAfterUnknownCommit(attempt.failure, attempt.errorText, results, 0, requests.size());
      return true;
    }
    // Nothing of the batch was kept. A connection that went away is opened
    // again and the batch redone; files that another writer stored in the
    // meantime are found by the next attempt's names query, and so are the
    // batch's own when the server stored them before the connection went
    // during the COMMIT (they are then reported already registered). Any
    // other failure is left to the requests one at a time.
    if (!attempt.statementFailed) return false;
    if (ConnectionAnswers()) {
      if (!attempt.metOtherWriter) return RegisterInPlainForm(requests, results);
    } else {
      commitUnanswered = commitUnanswered || attempt.commitFailed;
      if (!Reconnect()) {
        // The run stops here; what a COMMIT without an answer left is not
        // known, and nothing else of the batch was done.
        if (!commitUnanswered) return false;
        results.assign(requests.size(), Failed(kNotKnownMessage));
        return true;
      }
    }
  }
  return false;
}

void DatabaseBatchImporter::DoRange(std::span<const AttachmentRequest> requests, std::size_t begin,
                                    std::size_t end, std::vector<BatchItemResult>& results) {
  while (begin < end) {
    if (stopMessage) {
      for (std::size_t i = begin; i < end; ++i) results[i] = Failed(kNotDoneMessage);
      return;
    }
    if (end - begin == 1 || !database.BeginTrans()) {
      for (std::size_t i = begin; i < end; ++i) results[i] = DoSingle(requests[i]);
      return;
    }
    std::size_t failing = begin;
    for (; failing < end; ++failing) {
      BatchItemResult result = Apply(requests[failing]);
      if (result.outcome == RecordOutcome::kFailed) break;
      results[failing] = std::move(result);
    }
    if (failing == end) {
      if (database.CommitTrans()) return;
      if (CommitOutcomeOpen(database.GetLastFailure(), database.GetLastErrorCode())) {
        StopAfterUnknownCommit(database.GetLastFailure(), database.GetLastErrorString(), results, begin, end);
        return;
      }
      database.RollbackTrans();
      // A connection that went during the COMMIT leaves the range's outcome
      // unknown; a refused COMMIT left nothing of it there: each request
      // again on its own.
      if (!ConnectionAnswers() && !Reconnect()) {
        for (std::size_t i = begin; i < end; ++i) results[i] = Failed(kNotKnownMessage);
        return;
      }
      for (std::size_t i = begin; i < end; ++i) results[i] = DoSingle(requests[i]);
      return;
    }
    database.RollbackTrans();
    DoRange(requests, begin, failing, results);
    if (stopMessage) continue;
    results[failing] = DoSingle(requests[failing]);
    begin = failing + 1;
  }
}

bool DatabaseBatchImporter::RegisterInPlainForm(std::span<const AttachmentRequest> requests,
                                                std::vector<BatchItemResult>& results) {
  if (form == BatchForm::kMultiRow) return false;
  // A server that refuses the product's batch form (one older than it
  // reported, or one set up without what the form uses) takes the form
  // every database knows from now on; a batch that fails in that form too
  // held a record that fails on its own.
  TogetherAttempt attempt = RegisterTogether(database, requests, BatchForm::kMultiRow, order, &droppedCommits);
  if (attempt.verdict == TogetherAttempt::Verdict::kLooseNames) namesCompareLoosely = true;
  if (attempt.verdict != TogetherAttempt::Verdict::kDone) return false;
  form = BatchForm::kMultiRow;
  results = RecordResultsOf(attempt.outcomes);
  return true;
}

BatchItemResult DatabaseBatchImporter::DoSingle(const AttachmentRequest& request) {
  if (stopMessage) return Failed(kNotDoneMessage);
  BatchItemResult result = ApplyToKnownOutcome(request);
  if (result.outcome != RecordOutcome::kFailed || stopMessage || ConnectionAnswers()) return result;
  if (!Reconnect()) return result;
  return ApplyToKnownOutcome(request);
}

BatchItemResult DatabaseBatchImporter::ApplyToKnownOutcome(const AttachmentRequest& request) {
  try {
    std::string failureText;
    const RegistrationResult result = ApplyRegistrationRuleToKnownOutcome(database, request, failureText, {}, recovery);
    if (result.outcome != RegistrationOutcome::kFailed && result.outcome != RegistrationOutcome::kNotConfirmed) {
      return {RecordOutcomeOf(result.outcome), ""};
    }
    if (result.outcome == RegistrationOutcome::kNotConfirmed) {
      stopMessage = kNotConfirmedStop + failureText;
      CloseGivenUpConnection();
    } else if (result.failure == DatabaseFailure::kCannotStore) {
      stopMessage = kCannotStoreStop + failureText;
    } else if (!database.IsOpen()) {
      // The connection was lost and could not be opened again within its limit.
      stopMessage = LostConnectionStop(failureText);
    }
    return Failed(NoRowsAffectedMessage(result.statement, failureText));
  } catch (const _com_error& error) {
    return Failed(ComposeRaisedErrorMessage(request, error));
  }
}

void DatabaseBatchImporter::StopAfterUnknownCommit(DatabaseFailure failure, const std::string& errorText,
                                                   std::vector<BatchItemResult>& results, std::size_t begin,
                                                   std::size_t end) {
  const bool standby = failure == DatabaseFailure::kCommitNotConfirmed;
  const char* message = standby ? kNotConfirmedMessage : kCommitTimedOutMessage;
  for (std::size_t i = begin; i < end; ++i) results[i] = Failed(message);
  stopMessage = (standby ? kNotConfirmedStop : kCommitTimedOutStop) + errorText;
  CloseGivenUpConnection();
}

void DatabaseBatchImporter::CloseGivenUpConnection() {
  try {
    database.Close();
  } catch (const _com_error&) {
    // Closing a connection that is gone ends nothing more on the server.
  }
}

BatchItemResult DatabaseBatchImporter::Apply(const AttachmentRequest& request) {
  try {
    const RegistrationResult result = ApplyRegistrationRule(database, request);
    if (result.outcome != RegistrationOutcome::kFailed && result.outcome != RegistrationOutcome::kNotConfirmed) {
      return {RecordOutcomeOf(result.outcome), ""};
    }
    return Failed(NoRowsAffectedMessage(result.statement, database.GetLastErrorString()));
  } catch (const _com_error& error) {
    return Failed(ComposeRaisedErrorMessage(request, error));
  }
}

bool DatabaseBatchImporter::ConnectionAnswers() {
  try {
    CADORecordset probe(database);
    const bool answered = probe.Open(kLivenessQuery, CADORecordset::kQuery);
    if (answered) probe.Close();
    return answered;
  } catch (const _com_error&) {
    return false;
  }
}

bool DatabaseBatchImporter::Reconnect() {
  if (ReopenWithin(database, recovery.reopen)) return true;
  stopMessage = LostConnectionStop(database.GetLastErrorString());
  return false;
}

}  // namespace vardocket
