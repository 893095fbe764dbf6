// Takes the result of each record, in record order, and tells it: counts it,
// writes it to the report when there is one, or else lists a failure on the
// error stream, erasing the progress bar first so the two never mix. A record
// not reached is counted and reported, never listed: the run says once how
// many there were.
#pragma once

#include <ostream>

#include "import/results/import_outcome.h"
#include "import/results/progress_meter.h"
#include "import/results/report_writer.h"

namespace vardocket {

class ResultRecorder {
 public:
  // REQUIRES: what the pointers and the reference name outlives the recorder.
  // `report` and `progress` may be null.
  ResultRecorder(ReportWriter* report, std::ostream& errors, ProgressMeter* progress);

  void Record(const RecordResult& result);

  // Sends the report's lines so far on to its file, at the end of each batch,
  // so that the report keeps up with what the database holds. False when the
  // report could not take all of them (now or earlier); true without a report.
  bool FlushReport();

  const OutcomeTally& Tally() const { return tally; }

 private:
  ReportWriter* report;
  std::ostream& errors;
  ProgressMeter* progress;
  OutcomeTally tally;
};

}  // namespace vardocket
