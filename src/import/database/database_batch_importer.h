// The database side of the bulk import: applies each batch on one
// CADODatabase connection. A batch of registrations is first tried together
// (batch_registration.h); what that leaves, and every rollback, is done one
// request at a time with RegisterAttachment itself, so entity code,
// statements, duplicate rule and race recheck are those of the vardocket call.
//
// One request at a time, a batch runs in one transaction. When a request fails inside it, the
// transaction is rolled back (PostgreSQL refuses every later statement of a
// transaction once one failed), the requests before it are done again in a
// transaction of their own, the failing one alone without a transaction, so
// that its outcome and message are those of its vardocket call, and the
// rest of the batch goes on in a new transaction. A stopped run thus leaves
// whole committed transactions and single rows only; running the file again
// reports them as already registered.
//
// When a statement fails and the connection no longer answers (a server
// restarted, a network gone for a while, a cluster failing over), the
// importer opens it again, trying with growing pauses for up to the
// connection's time limit in all (ReopenPolicy), and redoes what was not
// committed: the batch together again, or the one request, whose outcome
// the table then tells (registration_recovery.h). When it cannot, it stops
// the run (BatchAnswer::stopMessage) with the requests it did not do failed.
//
// A batch that met a transaction conflict, or whose rows a cluster node
// dropped after reporting it committed (looked up after a COMMIT that
// DroppedCommitWatch does not clear), changed nothing and goes again after
// a short random pause. A COMMIT that the synchronous standby did not
// confirm, or that ran out of time, stops the run: every later one would
// wait as long, and the batch is not known to be done. The connection is
// closed first, so that nothing it holds outlives the run.
//
// Where the product has a bulk channel (bulk_channel.h) and the settings
// leave it on, each batch's attempt together goes through it, on a
// connection the importer opens beside its own after every (re)opening of
// the ODBC connection; one that cannot be opened or proven is said once on
// stderr, and the batches go through ODBC. The channel's failures lead to
// the same next steps as the ODBC forms'; a channel whose own connection
// went is opened again with it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "attachment/registration_recovery.h"
#include "database/ado_database.h"
#include "database/reopen.h"
#include "import/database/batch_importer.h"
#include "attachment/batch_forms.h"
#include "attachment/batch_registration.h"
#include "import/database/bulk_channel.h"
#include "import/database/writer_turns.h"

namespace vardocket {

class DatabaseBatchImporter final : public AttachmentBatchImporter {
 public:
  // REQUIRES: `database` is open and outlives the importer.
  // `reconnect` says how a lost connection is opened again; a stop signal
  // ends the attempts, and the session is set up again once it is open.
  // `bulkChannel`: whether the product's bulk channel is tried.
  explicit DatabaseBatchImporter(CADODatabase& database, ReopenPolicy reconnect = {}, bool bulkChannel = false);

  BatchAnswer ImportBatch(std::span<const AttachmentRequest> requests) override;
  // Whether the batches go through the product's bulk channel now.
  bool UsesBulkChannel() const { return channel != nullptr; }

 private:
  // Does requests [begin, end) of the batch, filling their results.
  void DoRange(std::span<const AttachmentRequest> requests, std::size_t begin, std::size_t end,
               std::vector<BatchItemResult>& results);
  // The batch of registrations together (batch_registration.h); false when
  // it is left to be done one request at a time. When the connection went
  // during the batch's COMMIT and cannot be opened again, its records are
  // failed as not known to be done.
  bool RegisterBatchTogether(std::span<const AttachmentRequest> requests, std::vector<BatchItemResult>& results);
  // After the batch failed in the product's form on a connection that still
  // answers: the batch in the plain form; when that succeeds, the plain form
  // for the rest of the run.
  bool RegisterInPlainForm(std::span<const AttachmentRequest> requests, std::vector<BatchItemResult>& results);
  // One request outside any transaction, to the outcome the table tells
  // after conflicts and a lost connection; repeats it on a reopened
  // connection when the connection no longer answers.
  BatchItemResult DoSingle(const AttachmentRequest& request);
  BatchItemResult ApplyToKnownOutcome(const AttachmentRequest& request);
  // The request's vardocket call on the current connection state.
  BatchItemResult Apply(const AttachmentRequest& request);
  // After a COMMIT that the standby did not confirm or that ran out of
  // time: results [begin, end) not known to be done, the run stopped and
  // the connection closed.
  void StopAfterUnknownCommit(DatabaseFailure failure, const std::string& errorText,
                              std::vector<BatchItemResult>& results, std::size_t begin, std::size_t end);
  void CloseGivenUpConnection();
  // Sets up a newly opened connection for batches.
  void PrepareSession();
  // Opens the product's bulk channel beside the connection; none when it
  // cannot be (which is said once).
  void OpenBulkChannel();
  // The batch's attempt together: through the bulk channel where there is one.
  TogetherAttempt AttemptTogether(std::span<const AttachmentRequest> requests);
  bool ConnectionAnswers();
  // Opens the connection again under recovery.reopen; sets stopMessage when
  // it cannot.
  bool Reconnect();

  CADODatabase& database;
  // recovery.reopen opens a lost connection again.
  RecoveryPolicy recovery;
  // Which batches' new rows are looked up after their COMMIT.
  DroppedCommitWatch droppedCommits;
  // How batches go on this connection (batch_registration.h).
  BatchForm form = kPlainBatchForm;
  // Whether the table refuses a second row of a file name, which lets a
  // batch be inserted before anything is looked up.
  bool fileNamesUnique = false;
  // The order of the next batch: inserted first while the batches before it
  // met no file in the table (a first run), names first once one did (a
  // file run again).
  BatchOrder order = BatchOrder::kNamesFirst;
  bool bulkChannelWanted = false;
  // The open bulk channel; none where the batches go through ODBC.
  std::unique_ptr<BulkChannelConnection> channel;
  // Set on SQLite, whose file takes one writer at a time.
  std::optional<WriterTurns> writerTurns;
  std::optional<std::string> stopMessage;
  // Set once the table was seen to match file names other than byte for
  // byte: every later batch then goes one request at a time.
  bool namesCompareLoosely = false;
};

// What the vardocket call for `request` would show after `error` was
// raised during it: its arguments, then the error report.
std::string ComposeRaisedErrorMessage(const AttachmentRequest& request, const _com_error& error);

}  // namespace vardocket
