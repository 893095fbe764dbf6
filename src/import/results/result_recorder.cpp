#include "import/results/result_recorder.h"

namespace vardocket {

ResultRecorder::ResultRecorder(ReportWriter* report, std::ostream& errors, ProgressMeter* progress)
    : report(report), errors(errors), progress(progress) {}

void ResultRecorder::Record(const RecordResult& result) {
  tally.Add(result.outcome);
  if (report) {
    report->Write(result);
    return;
  }
  if (result.outcome != RecordOutcome::kFailed) return;
  if (progress) progress->Clear();
  errors << ComposeFailureLine(result) << std::flush;
}

bool ResultRecorder::FlushReport() { return report == nullptr || report->Flush(); }

}  // namespace vardocket
