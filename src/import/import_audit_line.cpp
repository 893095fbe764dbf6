#include "import/import_audit_line.h"

#include <atomic>

#include "audit/audit_log.h"
#include "import/import_summary.h"

namespace vardocket {
namespace {

constexpr char kProgram[] = "vardocket-import";

std::atomic<bool>& LineWritten() {
  static std::atomic<bool> written{false};
  return written;
}

// exit and ms, then what the options name.
JsonLine BeginImportLine(const ImportOptions& options, std::chrono::steady_clock::duration elapsed, int exitStatus) {
  JsonLine line = BeginAuditLine(kProgram);
  line.AddInteger("exit", exitStatus);
  line.AddInteger("ms", ElapsedMilliseconds(elapsed));
  line.AddText("file", options.input);
  line.AddBoolean("rollback", options.rollback);
  if (options.reportPath) line.AddText("report", *options.reportPath);
  return line;
}

void Append(const JsonLine& line, int exitStatus) {
  LineWritten() = true;
  AppendAuditLine(line, exitStatus != kImportAllDone);
}

}  // namespace

void AppendImportAuditLine(const ImportOptions& options, const OutcomeTally& tally,
                           std::chrono::steady_clock::duration elapsed, int exitStatus) {
  JsonLine line = BeginImportLine(options, elapsed, exitStatus);
  line.AddInteger("records", static_cast<std::int64_t>(tally.Total()));
  // The outcomes of the run's mode, zero counts too, as the summary names them.
  const RecordOutcome outcomes[] = {
      options.rollback ? RecordOutcome::kRolledBack : RecordOutcome::kRegistered,
      options.rollback ? RecordOutcome::kNotFound : RecordOutcome::kAlreadyRegistered,
      RecordOutcome::kFailed,
  };
  JsonLine counts;
  for (const RecordOutcome outcome : outcomes) {
    counts.AddInteger(RecordOutcomeName(outcome), static_cast<std::int64_t>(tally.Count(outcome)));
  }
  line.AddObject("counts", counts);
  line.AddInteger("records_per_second", static_cast<std::int64_t>(RecordsPerSecond(tally.Total(), elapsed)));
  Append(line, exitStatus);
}

void AppendMissingImportAuditLine(int argc, const char* const* argv, std::chrono::steady_clock::duration elapsed,
                                  int exitStatus) {
  if (LineWritten()) return;
  // --help is no run.
  const OptionsParse parse = ParseImportOptions(argc, argv);
  if (parse.outcome == OptionsParse::Outcome::kHelp) return;
  Append(BeginImportLine(parse.options, elapsed, exitStatus), exitStatus);
}

}  // namespace vardocket
