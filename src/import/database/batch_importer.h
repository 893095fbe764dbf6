// The seam between the import run and the database: the run reads, checks
// and batches the records; an AttachmentBatchImporter applies one batch to
// the database. The database side implements it on top of the data-access
// component (one connection per importer, one transaction per batch,
// prepared statements), with the same entity code, statements and duplicate
// rule as RegisterAttachment.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "attachment/attachment_request.h"
#include "import/results/import_outcome.h"

namespace vardocket {

struct BatchItemResult {
  // kRegistered or kAlreadyRegistered for a registration, kRolledBack or
  // kNotFound for a rollback, or kFailed.
  RecordOutcome outcome = RecordOutcome::kFailed;
  // For kFailed: the message the vardocket call for this request would show
  // (passwords masked as there).
  std::string message;
};

struct BatchAnswer {
  // One result per request, in the order of the requests.
  std::vector<BatchItemResult> results;
  // Set when the import cannot go on (the connection is gone and cannot be
  // opened again): the run records `results`, shows this message and stops.
  // Requests of the batch that were not done are reported kFailed in
  // `results`; what was committed stays, so running the file again finishes
  // the rest.
  std::optional<std::string> stopMessage;
};

class AttachmentBatchImporter {
 public:
  virtual ~AttachmentBatchImporter() = default;

  // Registers, or with request.rollback takes back, each request in order.
  // A request sees the rows of the requests before it, in this batch and in
  // earlier ones (a file name twice in a file: the second is "already
  // registered"). A failing request must not fail its neighbours.
  // REQUIRES: !requests.empty(); every request has the same rollback flag.
  virtual BatchAnswer ImportBatch(std::span<const AttachmentRequest> requests) = 0;

  // As ImportBatch, for a caller that has no further use of `requests`: an
  // importer that hands them on (a share to each of several connections)
  // moves them rather than holding a second copy of a batch's texts.
  virtual BatchAnswer ImportOwnedBatch(std::vector<AttachmentRequest>&& requests) { return ImportBatch(requests); }
};

}  // namespace vardocket
