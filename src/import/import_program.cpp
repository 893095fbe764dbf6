#include "import/import_program.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

#include "database/ado_database.h"
#include "import/database/database_batch_importer.h"
#include "import/import_connections.h"
#include "import/import_audit_line.h"
#include "import/records/import_input.h"
#include "import/import_options.h"
#include "import/import_run.h"
#include "import/results/import_summary.h"
#include "import/database/parallel_batch_importer.h"
#include "import/results/report_output.h"
#include "import/results/utf8_text.h"
#include "platform/file_identity.h"
#include "platform/heap_reuse.h"
#include "platform/multibyte_text.h"
#include "platform/path_separators.h"
#include "platform/profile_reader.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "platform/text_code_page.h"
#include "settings/settings.h"
#include "settings/settings_path.h"

namespace vardocket {
namespace {

constexpr char kProgram[] = "vardocket-import";
#ifdef _WIN32
constexpr char kToolFileName[] = "Vardocket.exe";
#else
constexpr char kToolFileName[] = "vardocket";
#endif

// Messages are UTF-8 whatever the bytes they quote (paths, drivers' texts).
void ShowError(const std::string& message) {
  std::cerr << kProgram << ": " << EscapeNonUtf8(message);
  if (message.empty() || message.back() != '\n') std::cerr << '\n';
  std::cerr.flush();
}

int NotStarted(const std::string& message) {
  ShowError(message);
  return kImportNotStarted;
}

// Uses the settings file that --settings names, if any; the message when it
// cannot be read.
Result<Done, std::string> UseChosenSettingsFile(const ImportOptions& options) {
  if (!options.settingsPath) return Done{};
  // A missing file would read as one without keys: an empty connection
  // string, and a driver manager's message that names no file. So would
  // a folder or a FIFO, which the reader never opens or waits on.
  if (!IsReadableProfileFile(*options.settingsPath)) {
    return Failure{"cannot read the settings file " + *options.settingsPath};
  }
  UseSettingsFile(*options.settingsPath);
  return Done{};
}

// Tells on standard error how the run ended, when not simply at the end of
// its input.
void ShowRunEnd(const ImportOptions& options, const ImportRunEnd& end, const std::optional<ReportOutput>& reportOutput,
                bool reportWritten) {
  if (end.reason == ImportRunEnd::Reason::kInputError) {
    ShowError(options.input + " could not be read to its end; the records read were done");
  }
  if (end.stopMessage) ShowError(*end.stopMessage);
  if (end.reason == ImportRunEnd::Reason::kInterrupted) {
    ShowError("stopped by " + StopSignalName() +
              " after the batch under way; the records not reached were not sent: run the same file again to "
              "finish them");
  }
  if (reportWritten) return;
  std::string message = "the report " + *options.reportPath + " could not be written in full (" +
                        reportOutput->Error() + ")";
  if (end.reason == ImportRunEnd::Reason::kReportFailed) {
    message += "; the run stopped there: run the same file again to finish it";
  }
  if (reportOutput->LeavesTargetUntilFinished()) message += "; " + *options.reportPath + " is left as it was";
  ShowError(message);
}

// The records of `input` through `importer`, with the report, progress bar
// and summary, then the connections closed; returns the exit status.
int ImportInputRecords(const ImportOptions& options, bool bulkChannel, ImportInput& input,
                       AttachmentBatchImporter& importer, JobConnections& databases,
                       std::optional<ReportOutput>& reportOutput, std::chrono::steady_clock::time_point start) {
  std::optional<ReportWriter> report;
  if (reportOutput) report.emplace(reportOutput->Stream());
  // From here on a stop signal lets the batch under way finish, and the run
  // end as below; main then ends the process as the signal would have.
  WatchStopSignals();
  std::optional<ProgressMeter> progress;
  if (ShowsProgress(options.progress, StandardErrorIsTerminal())) {
    progress.emplace(std::cerr, [] { return std::chrono::steady_clock::now(); });
    progress->SetTotals(std::nullopt, input.Size());
  }
  ResultRecorder recorder(report ? &*report : nullptr, std::cerr, progress ? &*progress : nullptr);
  ImportRecordReader reader(input.Stream());
  ImportRunSettings settings;
  settings.rollback = options.rollback;
  // Every connection gets a batch of its own size at a time.
  settings.batchSize = options.batchSize * databases.size();
  settings.stopRequested = StopSignalArrived;
  // The rest of a regular file is read quickly to its end; a terminal or a
  // pipe might keep the run waiting for input it will not import.
  settings.readRestAfterEarlyEnd = input.Size().has_value();
  settings.readAhead = input.Size().has_value();
  if (bulkChannel) {
    settings.batchBytes = kBulkChannelHeldBytes;
    settings.recordOverheadBytes = kBulkChannelRecordOverheadBytes;
  }
  // One connection frees and takes the same sizes batch after batch
  // (heap_reuse.h). Several would each keep free memory of their own, and
  // the run's peak would grow with them (bench/RESULTS.md).
  if (databases.size() == 1) KeepFreedHeapForReuse();
  const ImportRunEnd end = ImportRecords(reader, importer, settings, recorder, progress ? &*progress : nullptr);
  if (progress) progress->Clear();
  const bool reportWritten = !reportOutput || reportOutput->Finish();
  // The header rule may take a record for a header (a first field with
  // a stray mark before its number): what it skipped is always said.
  if (reader.SkippedHeader()) {
    ShowError("line " + std::to_string(reader.HeaderLine()) +
              " was read as a header (its first field does not start with a number) and not imported: " +
              reader.HeaderText());
  }
  ShowRunEnd(options, end, reportOutput, reportWritten);
  const std::string summary = ComposeImportSummary(recorder.Tally(), options.rollback,
                                                   std::chrono::steady_clock::now() - start, end.restNotRead);
  if (reportOutput && reportOutput->ToStandardOutput()) {
    std::cerr << summary << std::flush;
  } else {
    WriteStandardOutput(summary);
  }
  CloseAll(databases);
  const int exitStatus = reportWritten ? ImportRunExitStatus(end, recorder.Tally()) : kImportSomeFailed;
  AppendImportAuditLine(options, recorder.Tally(), std::chrono::steady_clock::now() - start, exitStatus);
  return exitStatus;
}

}  // namespace

std::string SiblingToolPath(const std::string& importExecutablePath) {
  std::size_t nameStart = 0;
  for (const char separator : PathSeparators()) {
    const std::size_t found = FindLastCharacter(importExecutablePath, separator);
    if (found != std::string::npos && found + 1 > nameStart) nameStart = found + 1;
  }
  return importExecutablePath.substr(0, nameStart) + kToolFileName;
}

int RunImportProgram(int argc, const char* const* argv, std::chrono::steady_clock::time_point start) {
  const OptionsParse parse = ParseImportOptions(argc, argv);
  if (parse.outcome == OptionsParse::Outcome::kHelp) {
    WriteStandardOutput(ImportHelpText());
    return kImportAllDone;
  }
  if (parse.outcome == OptionsParse::Outcome::kUsageError) {
    std::cerr << EscapeNonUtf8(parse.error) << std::flush;
    return kImportNotStarted;
  }
  const ImportOptions& options = parse.options;
  if (const auto used = UseChosenSettingsFile(options); !used) return NotStarted(used.Error());

  ImportInput input(options.input);
  if (!input.Opened()) return NotStarted("cannot open " + options.input);
  // Nothing of the run may write over what it reads: checked before the
  // connection, and for the database file once it is known.
  ReportGuard guard{options, {{"the input file", LookAtImportInput(options.input)},
                              {"the settings file", LookAtFile(GetSettingsPath())}}};
  if (const auto checked = guard.Check(); !checked) return NotStarted(checked.Error());

  auto opened = OpenJobConnections(options, guard);
  if (!opened) return NotStarted(opened.Error());
  JobConnections& databases = *opened;
  std::optional<ReportOutput> reportOutput;
  if (options.reportPath) {
    reportOutput.emplace(*options.reportPath);
    if (!reportOutput->IsOpen()) {
      return NotStarted("cannot write the report " + *options.reportPath + ": " + reportOutput->Error());
    }
  }
  // The product's own client library for the batches' rows unless the
  // settings turn it off; each job opens a channel of its own.
  const bool bulkChannel = ReadSettingInt("General", "ImportBulkChannel", 1) != 0;
  std::vector<std::unique_ptr<DatabaseBatchImporter>> importers;
  std::vector<AttachmentBatchImporter*> jobImporters;
  for (const auto& database : databases) {
    importers.push_back(std::make_unique<DatabaseBatchImporter>(*database, ReopenPolicy{}, bulkChannel));
    jobImporters.push_back(importers.back().get());
  }
  ParallelBatchImporter parallel(jobImporters);
  AttachmentBatchImporter& importer =
      databases.size() > 1 ? static_cast<AttachmentBatchImporter&>(parallel) : *importers[0];
  ImportOptions run = options;
  const bool channelInUse = importers.front()->UsesBulkChannel();
  if (!options.batchSizeGiven && channelInUse) run.batchSize = kBulkChannelBatchSize;
  return ImportInputRecords(run, channelInUse, input, importer, databases, reportOutput, start);
}

}  // namespace vardocket
