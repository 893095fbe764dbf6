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
// When a request fails and the connection no longer answers, the importer
// opens it again once and repeats the request; when it cannot, it stops the
// run (BatchAnswer::stopMessage) with the requests it did not do failed.
#pragma once

#include <string>

#include "database/ado_database.h"
#include "import/batch_importer.h"

namespace vardocket {

class DatabaseBatchImporter final : public AttachmentBatchImporter {
 public:
  // REQUIRES: `database` is open and outlives the importer.
  explicit DatabaseBatchImporter(CADODatabase& database);

  BatchAnswer ImportBatch(std::span<const AttachmentRequest> requests) override;

 private:
  // Does requests [begin, end) of the batch, filling their results.
  void DoRange(std::span<const AttachmentRequest> requests, std::size_t begin, std::size_t end,
               std::vector<BatchItemResult>& results);
  // One request outside any transaction; repeats it once on a reopened
  // connection when the connection no longer answers.
  BatchItemResult DoSingle(const AttachmentRequest& request);
  // The request's vardocket call on the current connection state.
  BatchItemResult Apply(const AttachmentRequest& request);
  bool ConnectionAnswers();
  bool Reopen();

  CADODatabase& database;
  std::optional<std::string> stopMessage;
  // Set once the table was seen to match file names other than byte for
  // byte: every later batch then goes one request at a time.
  bool namesCompareLoosely = false;
};

// What the vardocket call for `request` would show after `error` was
// raised during it: its arguments, then the error report.
std::string ComposeRaisedErrorMessage(const AttachmentRequest& request, const _com_error& error);

}  // namespace vardocket
