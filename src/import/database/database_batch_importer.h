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
// restarted, a network gone for a while), the importer opens it again,
// trying with growing pauses for up to the connection's time limit in all
// (ReconnectPolicy), and redoes what was not committed: the batch together
// again, or the one request. When it cannot, it stops the run
// (BatchAnswer::stopMessage) with the requests it did not do failed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "database/ado_database.h"
#include "import/database/batch_importer.h"
#include "attachment/batch_registration.h"
#include "import/database/writer_turns.h"

namespace vardocket {

// How a lost connection is opened again: attempts with pauses of
// kFirstPause, doubling up to kLongestPause, until one succeeds or `budget`
// has passed since the connection was found lost (0: no end). Without a
// budget, the database's connection time limit (ConnectionTimeout) is it.
struct ReconnectPolicy {
  static constexpr std::chrono::milliseconds kFirstPause{250};
  static constexpr std::chrono::milliseconds kLongestPause{4000};

  std::optional<std::chrono::seconds> budget;
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> pause;  // the platform's sleep when empty
};

class DatabaseBatchImporter final : public AttachmentBatchImporter {
 public:
  // REQUIRES: `database` is open and outlives the importer.
  explicit DatabaseBatchImporter(CADODatabase& database, ReconnectPolicy reconnect = {});

  BatchAnswer ImportBatch(std::span<const AttachmentRequest> requests) override;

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
  // One request outside any transaction; repeats it on a reopened
  // connection when the connection no longer answers.
  BatchItemResult DoSingle(const AttachmentRequest& request);
  // The request's vardocket call on the current connection state.
  BatchItemResult Apply(const AttachmentRequest& request);
  // Sets up a newly opened connection for batches.
  void PrepareSession();
  bool ConnectionAnswers();
  // Opens the connection again under `reconnect`; sets stopMessage when it
  // cannot.
  bool Reconnect();
  bool Reopen();

  CADODatabase& database;
  ReconnectPolicy reconnect;
  // How batches go on this connection (batch_registration.h).
  BatchForm form = BatchForm::kMultiRow;
  // Whether the table refuses a second row of a file name, which lets a
  // batch be inserted before anything is looked up.
  bool fileNamesUnique = false;
  // The order of the next batch: inserted first while the batches before it
  // met no file in the table (a first run), names first once one did (a
  // file run again).
  BatchOrder order = BatchOrder::kNamesFirst;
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
