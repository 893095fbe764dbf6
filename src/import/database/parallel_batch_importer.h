// --jobs N: spreads each batch over N importers, each on a connection of its
// own, working at the same time. A request goes to the importer chosen by its
// file name, so all records naming one file go to the same connection in file
// order: "already registered from earlier in the same file" and a rollback
// after a registration of the same name keep their meaning. Records naming
// different files may reach the database in another order than the file's,
// which changes nothing that a record's outcome depends on.
#pragma once

#include <vector>

#include "import/database/batch_importer.h"

namespace vardocket {

class ParallelBatchImporter final : public AttachmentBatchImporter {
 public:
  // REQUIRES: `jobs` is not empty; its importers outlive this one.
  explicit ParallelBatchImporter(std::vector<AttachmentBatchImporter*> jobs);

  BatchAnswer ImportBatch(std::span<const AttachmentRequest> requests) override;
  BatchAnswer ImportOwnedBatch(std::vector<AttachmentRequest>&& requests) override;

 private:
  std::vector<AttachmentBatchImporter*> jobs;
};

// The job, of `jobs`, that takes the records naming `fileName`, or a name
// that differs from it only in ASCII case or trailing spaces.
std::size_t JobForFileName(const std::string& fileName, std::size_t jobs);

}  // namespace vardocket
