/*
 * Counts each record's outcome, then writes it to the report when there is one; without a report,
 * only failed records reach the error stream, one line each.
 */
#include "import/result_recorder.h"

namespace vardocket {

ResultRecorder::ResultRecorder(ReportWriter* report, std::ostream& errors, ProgressMeter* progress)
    : report_(report), errors_(errors), progress_(progress) {}

void ResultRecorder::Record(const RecordResult& result) {
  tally_.Add(result.outcome);
  if (report_) {
    report_->Write(result);
    return;
  }
  if (result.outcome != RecordOutcome::kFailed) return;
  // The bar is erased first, so that the failure line does not mix with a half-drawn progress line
  // on a shared terminal.
  if (progress_) progress_->Clear();
  errors_ << ComposeFailureLine(result) << std::flush;
}

}  // namespace vardocket
