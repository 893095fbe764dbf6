#include "import/import_program.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "settings/connection_text.h"
#include "driver/timeout_settings.h"
#include "import/database_batch_importer.h"
#include "import/import_audit_line.h"
#include "import/import_input.h"
#include "import/import_options.h"
#include "import/import_run.h"
#include "import/import_summary.h"
#include "import/parallel_batch_importer.h"
#include "platform/multibyte_text.h"
#include "platform/path_separators.h"
#include "platform/standard_streams.h"
#include "platform/text_code_page.h"
#include "settings/settings_path.h"

namespace vardocket {
namespace {

constexpr char kProgram[] = "vardocket-import";
#ifdef _WIN32
constexpr char kToolFileName[] = "Vardocket.exe";
#else
constexpr char kToolFileName[] = "vardocket";
#endif

int NotStarted(const std::string& message) {
  std::cerr << kProgram << ": " << message;
  if (message.empty() || message.back() != '\n') std::cerr << '\n';
  std::cerr.flush();
  return kImportNotStarted;
}

// True when the connection reaches SQLite, whose one file takes one writer
// at a time: only SQLite knows this function.
bool ReachesSqlite(CADODatabase& database) {
  try {
    CADORecordset probe(database);
    if (!probe.Open("SELECT sqlite_version()", 1)) return false;
    probe.Close();
    return true;
  } catch (const _com_error&) {
    return false;
  }
}

std::unique_ptr<CADODatabase> OpenDatabase(const std::string& connectionText, std::string& error) {
  auto database = std::make_unique<CADODatabase>();
  database->SetConnectionString(ConnectionStringPart(connectionText));
  ApplyTimeoutSettings(*database);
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

}  // namespace

std::string SiblingToolPath(const std::string& importExecutablePath) {
  std::size_t nameStart = 0;
  for (const char separator : PathSeparators()) {
    const std::size_t found = FindLastCharacter(importExecutablePath, separator);
    if (found != std::string::npos && found + 1 > nameStart) nameStart = found + 1;
  }
  return importExecutablePath.substr(0, nameStart) + kToolFileName;
}

int RunImportProgram(int argc, const char* const* argv) {
  const OptionsParse parse = ParseImportOptions(argc, argv);
  if (parse.outcome == OptionsParse::Outcome::kHelp) {
    WriteStandardOutput(ImportHelpText());
    return kImportAllDone;
  }
  if (parse.outcome == OptionsParse::Outcome::kUsageError) {
    std::cerr << parse.error << std::flush;
    return kImportNotStarted;
  }
  const ImportOptions& options = parse.options;

  if (options.settingsPath) {
    // A missing file would read as one without keys: an empty connection
    // string, and a driver manager's message that names no file.
    if (!std::ifstream(PathFromNarrow(*options.settingsPath), std::ios::binary).is_open()) {
      return NotStarted("cannot read the settings file " + *options.settingsPath);
    }
    UseSettingsFile(*options.settingsPath);
  }

  ImportInput input(options.input);
  if (!input.Opened()) return NotStarted("cannot open " + options.input);
  std::ofstream reportFile;
  std::optional<ReportWriter> report;
  if (options.reportPath) {
    reportFile.open(PathFromNarrow(*options.reportPath), std::ios::binary | std::ios::trunc);
    if (!reportFile.is_open()) return NotStarted("cannot write the report " + *options.reportPath);
    report.emplace(reportFile);
  }

  const std::string connectionText = ReadConnectionText();
  std::vector<std::unique_ptr<CADODatabase>> databases;
  std::string error;
  databases.push_back(OpenDatabase(connectionText, error));
  if (!databases.back()) return NotStarted(error);
  unsigned jobs = options.jobs;
  if (jobs > 1 && ReachesSqlite(*databases.front())) jobs = 1;
  for (unsigned job = 1; job < jobs; ++job) {
    databases.push_back(OpenDatabase(connectionText, error));
    if (!databases.back()) return NotStarted(error);
  }
  std::vector<std::unique_ptr<DatabaseBatchImporter>> importers;
  std::vector<AttachmentBatchImporter*> jobImporters;
  for (const auto& database : databases) {
    importers.push_back(std::make_unique<DatabaseBatchImporter>(*database));
    jobImporters.push_back(importers.back().get());
  }
  ParallelBatchImporter parallel(jobImporters);
  AttachmentBatchImporter& importer = jobs > 1 ? static_cast<AttachmentBatchImporter&>(parallel) : *importers[0];

  const auto start = std::chrono::steady_clock::now();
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
  settings.batchSize = options.batchSize * jobs;
  const ImportRunEnd end = ImportRecords(reader, importer, settings, recorder, progress ? &*progress : nullptr);
  if (progress) progress->Clear();
  if (reportFile.is_open()) {
    reportFile.flush();
    if (!reportFile) std::cerr << kProgram << ": the report " << *options.reportPath << " could not be written in full\n";
  }
  if (end.reason == ImportRunEnd::Reason::kInputError) {
    std::cerr << kProgram << ": " << options.input << " could not be read to its end; the records read were done\n";
  }
  if (end.stopMessage) std::cerr << kProgram << ": " << *end.stopMessage;
  std::cerr.flush();
  WriteStandardOutput(
      ComposeImportSummary(recorder.Tally(), options.rollback, std::chrono::steady_clock::now() - start));
  for (auto& database : databases) {
    try {
      database->Close();
    } catch (const _com_error&) {
      // The import is done; the server ends a session it cannot close.
    }
  }
  const int exitStatus = ImportRunExitStatus(end, recorder.Tally());
  AppendImportAuditLine(options, recorder.Tally(), std::chrono::steady_clock::now() - start, exitStatus);
  return exitStatus;
}

}  // namespace vardocket
