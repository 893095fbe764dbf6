#include "import/database/database_batch_importer.h"

#include <algorithm>

#include "attachment/register_attachment.h"
#include "database/ado_recordset.h"
#include "configured_database/com_error_report.h"
#include "attachment/batch_registration.h"
#include "platform/sleep.h"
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
std::string NoRowsAffectedMessage(const std::string& statement, const CADODatabase& database) {
  return "Error in query, no records Affected from query:\n" + statement + "\n" + database.GetLastErrorString() +
         "\n";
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

DatabaseBatchImporter::DatabaseBatchImporter(CADODatabase& database, ReconnectPolicy reconnect)
    : database(database), reconnect(std::move(reconnect)) {
  if (!this->reconnect.pause) {
    this->reconnect.pause = [](std::chrono::milliseconds duration) {
      SleepMilliseconds(static_cast<unsigned>(duration.count()));
    };
  }
  if (!this->reconnect.budget) this->reconnect.budget = std::chrono::seconds(database.GetConnectionTimeout());
  if (database.GetProduct().singleWriter) writerTurns.emplace(SystemWriterTurns());
  PrepareSession();
}

void DatabaseBatchImporter::PrepareSession() {
  form = PrepareSessionForBatches(database);
  fileNamesUnique = FileNamesAreUnique(database);
  order = fileNamesUnique ? BatchOrder::kInsertFirst : BatchOrder::kNamesFirst;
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
    TogetherAttempt attempt = RegisterTogether(database, requests, form, order);
    if (fileNamesUnique) order = attempt.metRegisteredFile ? BatchOrder::kNamesFirst : BatchOrder::kInsertFirst;
    if (attempt.verdict == TogetherAttempt::Verdict::kDone) {
      results = RecordResultsOf(attempt.outcomes);
      return true;
    }
    if (attempt.verdict == TogetherAttempt::Verdict::kLooseNames) {
      namesCompareLoosely = true;
      return false;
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
  TogetherAttempt attempt = RegisterTogether(database, requests, BatchForm::kMultiRow, order);
  if (attempt.verdict == TogetherAttempt::Verdict::kLooseNames) namesCompareLoosely = true;
  if (attempt.verdict != TogetherAttempt::Verdict::kDone) return false;
  form = BatchForm::kMultiRow;
  results = RecordResultsOf(attempt.outcomes);
  return true;
}

BatchItemResult DatabaseBatchImporter::DoSingle(const AttachmentRequest& request) {
  if (stopMessage) return Failed(kNotDoneMessage);
  BatchItemResult result = Apply(request);
  if (result.outcome != RecordOutcome::kFailed || ConnectionAnswers()) return result;
  if (!Reconnect()) return result;
  return Apply(request);
}

BatchItemResult DatabaseBatchImporter::Apply(const AttachmentRequest& request) {
  try {
    const RegistrationResult result = ApplyRegistrationRule(database, request);
    if (result.outcome != RegistrationOutcome::kFailed && result.outcome != RegistrationOutcome::kNotConfirmed) {
      return {RecordOutcomeOf(result.outcome), ""};
    }
    return Failed(NoRowsAffectedMessage(result.statement, database));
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
  const auto start = reconnect.clock();
  const std::chrono::seconds budget = reconnect.budget.value_or(std::chrono::seconds(0));
  const bool endless = budget.count() == 0;
  std::chrono::milliseconds pause = ReconnectPolicy::kFirstPause;
  while (!Reopen()) {
    const auto elapsed = reconnect.clock() - start;
    // A stop signal ends the attempts too: with no end set, nothing else would.
    if ((!endless && elapsed >= budget) || StopSignalArrived()) {
      stopMessage = "The connection to the database was lost and could not be opened again; the records not "
                    "done are listed as failed. Run the same file again to finish them.\n" +
                    database.GetLastErrorString();
      return false;
    }
    std::chrono::milliseconds wait = pause;
    if (!endless) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(budget - elapsed);
      wait = std::min(wait, left);
    }
    reconnect.pause(wait);
    pause = std::min(pause * 2, ReconnectPolicy::kLongestPause);
  }
  return true;
}

bool DatabaseBatchImporter::Reopen() {
  try {
    database.Close();
  } catch (const _com_error&) {
    // A connection that cannot even close is given up; Open starts anew.
  }
  try {
    if (!database.Open()) return false;
  } catch (const _com_error& error) {
    database.CaptureComError(error);
    return false;
  }
  PrepareSession();
  return true;
}

}  // namespace vardocket
