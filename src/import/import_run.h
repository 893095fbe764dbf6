// The import loop, free of any database: reads the data records, turns each
// into a request or a failure, hands the requests to the importer a batch at a
// time and tells every record's result in record order. At most one batch
// of records is held at any time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "import/batch_importer.h"
#include "import/import_record_reader.h"
#include "import/progress_meter.h"
#include "import/result_recorder.h"

namespace vardocket {

struct ImportRunSettings {
  bool rollback = false;
  // Records per batch (requests and refused records alike).
  std::size_t batchSize = 1000;
  // A batch also ends once its records hold this many bytes, so that memory
  // stays flat whatever the records' length and the number of jobs. A record
  // counts its fields' bytes and recordOverheadBytes, about what its slot,
  // its request and their texts take besides (measured: 10 MiB at 5000
  // records, 36 MiB at 20000, 97 MiB at 80000 before short records were
  // counted so).
  std::size_t batchBytes = 16 * 1024 * 1024;
  std::size_t recordOverheadBytes = 1024;
};

struct ImportRunEnd {
  enum class Reason {
    kInputDone,   // every record was read and told
    kInputError,  // the input could not be read to its end
    kStopped,     // the importer gave up (stopMessage)
  } reason = Reason::kInputDone;
  std::optional<std::string> stopMessage;
};

// The exit status of a run: as ImportExitStatus when the input was read to
// its end; when the input failed or the importer gave up, kImportSomeFailed
// once any record was told, else kImportNotStarted.
int ImportRunExitStatus(const ImportRunEnd& end, const OutcomeTally& tally);

// REQUIRES: `progress` is null or outlives the call.
ImportRunEnd ImportRecords(ImportRecordReader& reader, AttachmentBatchImporter& importer,
                           const ImportRunSettings& settings, ResultRecorder& recorder, ProgressMeter* progress);

}  // namespace vardocket
