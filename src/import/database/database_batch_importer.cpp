/*
 * Applies each batch to one connection. It first tries the whole batch together, through the bulk
 * channel when one opened or else on ODBC. When that fails, DoRange runs the range in one
 * transaction; at the first failing request it rolls back, redoes the requests before it
 * recursively and then runs the failing one alone. Single requests go through the recovery-aware
 * rule and get one retry after a reconnect. Once set, stopMessage is shared state: every later
 * request fails as not done, and the message goes back with each answer.
 */
#include "import/database/database_batch_importer.h"

#include <algorithm>
#include <atomic>
#include <iostream>

#include "attachment/register_attachment.h"
#include "attachment/registration_recovery.h"
#include "database/ado_recordset.h"
#include "configured_database/call_messages.h"
#include "import/database/batch_item_results.h"
#include "import/database/run_stop_messages.h"
#include "platform/stop_signals.h"

namespace vardocket {
namespace {

// Answered by every database the tool works with, and by nothing else.
constexpr char kLivenessQuery[] = "SELECT 1";

// Shows `line` the first time only, whichever job's importer meets it first:
// a channel that cannot be used for one connection cannot for the others.
void ShowOnceOnStandardError(const std::string& line) {
  // exchange makes exactly one thread print, even when several importers reach this at once.
  static std::atomic<bool> shown = false;
  if (!shown.exchange(true)) std::cerr << line << std::flush;
}

}  // namespace

std::string ComposeRaisedErrorMessage(const AttachmentRequest& request, const _com_error& error) {
  // The arguments of the vardocket call this request stands for.
  std::vector<std::string> arguments = {"vardocket",          std::to_string(request.firmCode),
                                        std::to_string(request.docType), request.docNumber,
                                        request.fileName,     request.userName,
                                        request.description,  std::to_string(request.lineNumber)};
  // The flag goes last, after the positional arguments of the call.
  if (request.rollback) arguments.emplace_back("/rollback");
  return ComposeRaisedErrorMessage(std::span<const std::string>(arguments), error);
}

DatabaseBatchImporter::DatabaseBatchImporter(CADODatabase& database, ReopenPolicy reconnect, bool bulkChannel)
    : database(database), bulkChannelWanted(bulkChannel) {
  recovery.reopen = std::move(reconnect);
  // A caller that gives no rule of its own still stops reopening when a stop signal arrives.
  if (!recovery.reopen.giveUp) recovery.reopen.giveUp = [] { return StopSignalArrived(); };
  // After a reopen, the new connection needs its session settings and bulk channel set up again.
  recovery.reopen.reopened = [this] { PrepareSession(); };
  // Single-writer products take turns between batches (AfterBatch below).
  if (database.GetProduct().singleWriter) writerTurns.emplace(SystemWriterTurns());
  PrepareSession();
}

void DatabaseBatchImporter::PrepareSession() {
  form = PrepareSessionForBatches(database);
  fileNamesUnique = FileNamesAreUnique(database);
  // With unique file names the INSERT can go first; otherwise the names are looked up first.
  order = fileNamesUnique ? BatchOrder::kInsertFirst : BatchOrder::kNamesFirst;
  droppedCommits.Start(database);
  OpenBulkChannel();
}

void DatabaseBatchImporter::OpenBulkChannel() {
  channel.reset();
  const BulkChannel kind = database.GetProduct().bulkChannel;
  if (!bulkChannelWanted || kind == BulkChannel::kNone) return;
  channel = MakeBulkChannel(kind);
  if (!channel) return;
  // A channel that cannot open is dropped, and its batches go through ODBC.
  if (const std::optional<std::string> whyNot = channel->Open(database)) {
    channel.reset();
    ShowOnceOnStandardError(ComposeBulkChannelRefusal(kind, *whyNot));
  }
}

TogetherAttempt DatabaseBatchImporter::AttemptTogether(std::span<const AttachmentRequest> requests) {
  if (channel) return channel->RegisterTogether(database, requests, order);
  return RegisterTogether(database, requests, form, order, &droppedCommits);
}

BatchAnswer DatabaseBatchImporter::ImportBatch(std::span<const AttachmentRequest> requests) {
  BatchAnswer answer;
  if (!RegisterBatchTogether(requests, answer.results)) {
    // Every slot starts as the default kFailed, and DoRange then overwrites each one in the range.
    answer.results.assign(requests.size(), BatchItemResult{});
    DoRange(requests, 0, requests.size(), answer.results);
  }
  if (writerTurns) writerTurns->AfterBatch();
  answer.stopMessage = stopMessage;
  return answer;
}

void DatabaseBatchImporter::DoRange(std::span<const AttachmentRequest> requests, std::size_t begin,
                                    std::size_t end, std::vector<BatchItemResult>& results) {
  while (begin < end) {
    if (stopMessage) {
      for (std::size_t i = begin; i < end; ++i) results[i] = FailedItem(kNotDoneMessage);
      return;
    }
    // A single request, or a transaction that cannot begin, leaves nothing to group, so each
    // request runs alone.
    if (end - begin == 1 || !database.BeginTrans()) {
      for (std::size_t i = begin; i < end; ++i) results[i] = DoSingle(requests[i]);
      return;
    }
    // For a range of 0..5 where request 3 fails: roll back, redo 0..3 in a new transaction, run 3
    // alone, and continue with 4..5, which goes single.
    std::size_t failing = begin;
    for (; failing < end; ++failing) {
      BatchItemResult result = Apply(requests[failing]);
      if (result.outcome == RecordOutcome::kFailed) break;
      results[failing] = std::move(result);
    }
    if (failing == end) {
      if (database.CommitTrans()) return;
      // The commit may have stored the range, so redoing it could apply requests twice; the run
      // stops instead.
      if (CommitOutcomeOpen(database.GetLastFailure(), database.GetLastErrorCode())) {
        StopAfterUnknownCommit(database.GetLastFailure(), database.GetLastErrorString(), results, begin, end);
        return;
      }
      database.RollbackTrans();
      // A connection that went during the COMMIT leaves the range's outcome
      // unknown; a refused COMMIT left nothing of it there: each request
      // again on its own.
      if (!ConnectionAnswers() && !Reconnect()) {
        for (std::size_t i = begin; i < end; ++i) results[i] = FailedItem(kNotKnownMessage);
        return;
      }
      for (std::size_t i = begin; i < end; ++i) results[i] = DoSingle(requests[i]);
      return;
    }
    // The rollback undoes the requests before the failing one, so the recursive call can apply
    // them again cleanly.
    database.RollbackTrans();
    DoRange(requests, begin, failing, results);
    // A stop during the recursion sends the loop back to the top, which marks the rest as not
    // done.
    if (stopMessage) continue;
    results[failing] = DoSingle(requests[failing]);
    begin = failing + 1;
  }
}

BatchItemResult DatabaseBatchImporter::DoSingle(const AttachmentRequest& request) {
  if (stopMessage) return FailedItem(kNotDoneMessage);
  BatchItemResult result = ApplyToKnownOutcome(request);
  // The retry happens only for a failure on a connection that no longer answers and with no stop
  // set.
  if (result.outcome != RecordOutcome::kFailed || stopMessage || ConnectionAnswers()) return result;
  if (!Reconnect()) return result;
  return ApplyToKnownOutcome(request);
}

BatchItemResult DatabaseBatchImporter::ApplyToKnownOutcome(const AttachmentRequest& request) {
  try {
    const RegistrationResult result = ApplyRegistrationRuleToKnownOutcome(database, request, {}, recovery);
    const std::string& failureText = result.failureText;
    if (result.outcome != RegistrationOutcome::kFailed && result.outcome != RegistrationOutcome::kNotConfirmed) {
      return {RecordOutcomeOf(result.outcome), ""};
    }
    if (result.outcome == RegistrationOutcome::kNotConfirmed) {
      // An unconfirmed registration leaves its state unknown, so the connection is given up.
      stopMessage = kNotConfirmedStop + failureText;
      CloseGivenUpConnection();
    } else if (result.failure == DatabaseFailure::kCannotStore) {
      stopMessage = kCannotStoreStop + failureText;
    } else if (!database.IsOpen()) {
      // The connection was lost and could not be opened again within its limit.
      stopMessage = LostConnectionStop(failureText);
    }
    // The failure message is returned whether or not a stop was set.
    return FailedItem(ComposeNoRowsAffectedMessage(result.statement, failureText));
  } catch (const _com_error& error) {
    return FailedItem(ComposeRaisedErrorMessage(request, error));
  }
}

void DatabaseBatchImporter::StopAfterUnknownCommit(DatabaseFailure failure, const std::string& errorText,
                                                   std::vector<BatchItemResult>& results, std::size_t begin,
                                                   std::size_t end) {
  // A commit that was not confirmed and one that timed out get different messages and stop texts.
  const bool standby = failure == DatabaseFailure::kCommitNotConfirmed;
  const char* message = standby ? kNotConfirmedMessage : kCommitTimedOutMessage;
  for (std::size_t i = begin; i < end; ++i) results[i] = FailedItem(message);
  stopMessage = (standby ? kNotConfirmedStop : kCommitTimedOutStop) + errorText;
  CloseGivenUpConnection();
}

void DatabaseBatchImporter::CloseGivenUpConnection() {
  // The channel's own connection goes first, along with the ODBC one it sits beside.
  channel.reset();
  try {
    // Close errors are ignored, because the connection is already being given up.
    database.Close();
  } catch (const _com_error&) {
    // Closing a connection that is gone ends nothing more on the server.
  }
}

// Runs inside DoRange's transaction without recovery, so that a failure simply ends the grouped
// run.
BatchItemResult DatabaseBatchImporter::Apply(const AttachmentRequest& request) {
  try {
    const RegistrationResult result = ApplyRegistrationRule(database, request);
    if (result.outcome != RegistrationOutcome::kFailed && result.outcome != RegistrationOutcome::kNotConfirmed) {
      return {RecordOutcomeOf(result.outcome), ""};
    }
    return FailedItem(ComposeNoRowsAffectedMessage(result.statement, database.GetLastErrorString()));
  } catch (const _com_error& error) {
    return FailedItem(ComposeRaisedErrorMessage(request, error));
  }
}

bool DatabaseBatchImporter::ConnectionAnswers() {
  try {
    CADORecordset probe(database);
    // An open that fails or throws counts as no answer.
    const bool answered = probe.Open(kLivenessQuery, CADORecordset::kQuery);
    if (answered) probe.Close();
    return answered;
  } catch (const _com_error&) {
    return false;
  }
}

bool DatabaseBatchImporter::Reconnect() {
  // A reopen that fails within its limits ends the run with a lost-connection stop.
  if (ReopenWithin(database, recovery.reopen)) return true;
  stopMessage = LostConnectionStop(database.GetLastErrorString());
  return false;
}

}  // namespace vardocket
