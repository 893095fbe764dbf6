#include "import/import_program.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "database/database_products.h"
#include "configured_database/configured_database.h"
#include "database/connection_string_pairs.h"
#include "import/database/database_batch_importer.h"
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
#include "settings/connection_text.h"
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

// The file of the SQLite database `database` reached, as SQLite itself names
// it (a connection through a DSN, or a relative path, included); failing
// that, the connection string's Database value.
std::string SqliteDatabaseFile(CADODatabase& database, const std::string& connectionString) {
  try {
    CADORecordset rows(database);
    if (rows.Open("PRAGMA database_list", 1)) {
      std::string name;
      std::string file;
      for (; !rows.IsEOF(); rows.MoveNext()) {
        if (rows.GetFieldValue(1, name) && name == "main" && rows.GetFieldValue(2, file) && !file.empty()) break;
        file.clear();
      }
      rows.Close();
      if (!file.empty()) return file;
    }
  } catch (const _com_error&) {
    // Asked of an SQLite that does not answer it: the connection string says.
  }
  return FindConnectionStringValue(connectionString, "Database").value_or("");
}

std::unique_ptr<CADODatabase> OpenDatabase(const std::string& connectionText, std::string& error) {
  std::unique_ptr<CADODatabase> database = MakeConfiguredDatabase(connectionText);
  bool opened = false;
  try {
    opened = database->Open();
  } catch (const _com_error& raised) {
    database->CaptureComError(raised);
  }
  if (!opened) {
    error = "cannot connect to the database:\n" + database->GetLastErrorString();
    return nullptr;
  }
  return database;
}

// Uses the settings file that --settings names, if any; the message when it
// cannot be read.
std::optional<std::string> UseChosenSettingsFile(const ImportOptions& options) {
  if (!options.settingsPath) return std::nullopt;
  // A missing file would read as one without keys: an empty connection
  // string, and a driver manager's message that names no file. So would
  // a folder or a FIFO, which the reader never opens or waits on.
  if (!IsReadableProfileFile(*options.settingsPath)) return "cannot read the settings file " + *options.settingsPath;
  UseSettingsFile(*options.settingsPath);
  return std::nullopt;
}

// The files a report must not write over, and the check of the report
// against them.
struct ReportGuard {
  const ImportOptions& options;
  std::vector<ProtectedFile> protectedFiles;

  // The message refusing the report, when it would write over one of them.
  std::optional<std::string> Refusal() const {
    if (!options.reportPath) return std::nullopt;
    const std::optional<std::string> conflict = FindReportConflict(*options.reportPath, protectedFiles);
    if (!conflict) return std::nullopt;
    return "the report " + *options.reportPath + " is " + *conflict + "; it is left as it is";
  }
};

// One open connection per job (one for a database that takes one writer at
// a time, such as SQLite's file); a database file joins the guarded files. Empty, with
// `error` set, when the run cannot start.
std::vector<std::unique_ptr<CADODatabase>> OpenJobConnections(const ImportOptions& options, ReportGuard& guard,
                                                              std::string& error) {
  const std::string connectionText = ReadConnectionText();
  std::vector<std::unique_ptr<CADODatabase>> databases;
  databases.push_back(OpenDatabase(connectionText, error));
  if (!databases.back()) return {};
  const DatabaseProduct& product = databases.front()->GetProduct();
  if (product.fileDatabase) {
    const std::string databaseFile = SqliteDatabaseFile(*databases.front(), ConnectionStringPart(connectionText));
    guard.protectedFiles.push_back({"the database file", LookAtFile(databaseFile)});
    if (const auto refused = guard.Refusal()) {
      error = *refused;
      return {};
    }
  }
  const unsigned jobs = product.singleWriter ? 1 : options.jobs;
  for (unsigned job = 1; job < jobs; ++job) {
    databases.push_back(OpenDatabase(connectionText, error));
    if (!databases.back()) return {};
  }
  return databases;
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

void CloseAll(std::vector<std::unique_ptr<CADODatabase>>& databases) {
  for (auto& database : databases) {
    try {
      database->Close();
    } catch (const _com_error&) {
      // The import is done; the server ends a session it cannot close.
    }
  }
}

// The records of `input` through `importer`, with the report, progress bar
// and summary, then the connections closed; returns the exit status.
int ImportInputRecords(const ImportOptions& options, ImportInput& input, AttachmentBatchImporter& importer,
                       std::vector<std::unique_ptr<CADODatabase>>& databases,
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
  // One connection frees and takes the same sizes batch after batch
  // (heap_reuse.h). Several would each keep free memory of their own: with
  // 8 of them and records of a megabyte, MariaDB peaked at 46 MiB, not 33.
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
  if (const auto error = UseChosenSettingsFile(options)) return NotStarted(*error);

  ImportInput input(options.input);
  if (!input.Opened()) return NotStarted("cannot open " + options.input);
  // Nothing of the run may write over what it reads: checked before the
  // connection, and for the database file once it is known.
  ReportGuard guard{options, {{"the input file", LookAtImportInput(options.input)},
                              {"the settings file", LookAtFile(GetSettingsPath())}}};
  if (const auto refused = guard.Refusal()) return NotStarted(*refused);

  std::string error;
  std::vector<std::unique_ptr<CADODatabase>> databases = OpenJobConnections(options, guard, error);
  if (databases.empty()) return NotStarted(error);
  std::optional<ReportOutput> reportOutput;
  if (options.reportPath) {
    reportOutput.emplace(*options.reportPath);
    if (!reportOutput->IsOpen()) {
      return NotStarted("cannot write the report " + *options.reportPath + ": " + reportOutput->Error());
    }
  }
  std::vector<std::unique_ptr<DatabaseBatchImporter>> importers;
  std::vector<AttachmentBatchImporter*> jobImporters;
  for (const auto& database : databases) {
    importers.push_back(std::make_unique<DatabaseBatchImporter>(*database));
    jobImporters.push_back(importers.back().get());
  }
  ParallelBatchImporter parallel(jobImporters);
  AttachmentBatchImporter& importer = databases.size() > 1 ? static_cast<AttachmentBatchImporter&>(parallel) : *importers[0];
  return ImportInputRecords(options, input, importer, databases, reportOutput, start);
}

}  // namespace vardocket
