// The import loop, free of any database: reads the data records, turns each
// into a request or a failure, hands the requests to the importer a batch at a
// time and tells every record's result in record order. Reading ahead, it
// reads the next batch on a thread of its own while a batch is at the
// database; either way the records held stay under one byte bound.
//
// The run ends early when the importer gives up (the connection is lost),
// when it is asked to stop (a stop signal) or when the report cannot be
// written: the batch under way is finished first, every result of what was
// sent is told, and the records not sent are told as not reached, those of
// the rest of the input too when the settings allow reading it, so that the
// report has one line for every record of the file and the summary adds up.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "import/database/batch_importer.h"
#include "import/import_run_settings.h"
#include "import/records/import_record_reader.h"
#include "import/results/progress_meter.h"
#include "import/results/result_recorder.h"

namespace vardocket {

struct ImportRunEnd {
  enum class Reason {
    kInputDone,     // every record was read and told
    kInputError,    // the input could not be read to its end
    kStopped,       // the importer gave up (stopMessage)
    kInterrupted,   // stopRequested answered true
    kReportFailed,  // the report could not take every line
  } reason = Reason::kInputDone;
  std::optional<std::string> stopMessage;
  // After an early end: the rest of the input was left unread, so the
  // records not reached are only those already read.
  bool restNotRead = false;
};

// The exit status of a run: as ImportExitStatus when the input was read to
// its end; kImportSomeFailed for a report that could not be written; when the
// run ended otherwise before the end of the input, kImportSomeFailed once any
// record was done, else kImportNotStarted.
int ImportRunExitStatus(const ImportRunEnd& end, const OutcomeTally& tally);

// REQUIRES: `progress` is null or outlives the call.
ImportRunEnd ImportRecords(ImportRecordReader& reader, AttachmentBatchImporter& importer,
                           const ImportRunSettings& settings, ResultRecorder& recorder, ProgressMeter* progress);

}  // namespace vardocket
