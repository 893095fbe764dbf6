/*
 * Writes the single audit-log line of one import run through AppendAuditLine, under the program's
 * name and with whether the exit status differs from kImportAllDone. Both entry points go through
 * Append, which sets a process-wide flag, so AppendMissingImportAuditLine adds a line only when no
 * earlier call wrote one. The full line adds record totals, per-outcome counts and a rate to the
 * run members. The fallback line parses argv again and carries the run members alone.
 */
#include "import/import_audit_line.h"

#include <atomic>
#include <functional>

#include "audit/audit_log.h"
#include "import/results/import_summary.h"

namespace vardocket {
namespace {

constexpr char kProgram[] = "vardocket-import";

// A function-local static, shared by both entry points; it stays false until the first Append.
std::atomic<bool>& LineWritten() {
  static std::atomic<bool> written{false};
  return written;
}

// exit and ms, then what the options name.
void AddRunMembers(JsonLine& line, const ImportOptions& options, std::chrono::steady_clock::duration elapsed,
                   int exitStatus) {
  line.AddInteger("exit", exitStatus);
  line.AddInteger("ms", ElapsedMilliseconds(elapsed));
  line.AddText("file", options.input);
  line.AddBoolean("rollback", options.rollback);
  if (options.reportPath) line.AddText("report", *options.reportPath);
}

void Append(int exitStatus, const std::function<void(JsonLine&)>& addMembers) {
  // The flag is set before the append, so a later fallback call returns even if this append does
  // not complete.
  LineWritten() = true;
  AppendAuditLine(kProgram, exitStatus != kImportAllDone, addMembers);
}

}  // namespace

void AppendImportAuditLine(const ImportOptions& options, const OutcomeTally& tally,
                           std::chrono::steady_clock::duration elapsed, int exitStatus) {
  Append(exitStatus, [&](JsonLine& line) {
    AddRunMembers(line, options, elapsed, exitStatus);
    line.AddInteger("records", static_cast<std::int64_t>(tally.Total()));
    // The outcomes of the run's mode, zero counts too, as the summary names them.
    const RecordOutcome outcomes[] = {
        options.rollback ? RecordOutcome::kRolledBack : RecordOutcome::kRegistered,
        options.rollback ? RecordOutcome::kNotFound : RecordOutcome::kAlreadyRegistered,
        RecordOutcome::kFailed,
    };
    // A nested object, e.g. for a rollback run it holds the three keys RecordOutcomeName gives for
    // kRolledBack, kNotFound and kFailed, with 0 where no record had that outcome.
    JsonLine counts;
    for (const RecordOutcome outcome : outcomes) {
      counts.AddInteger(RecordOutcomeName(outcome), static_cast<std::int64_t>(tally.Count(outcome)));
    }
    line.AddObject("counts", counts);
    // The cast drops any fraction of the rate.
    line.AddInteger("records_per_second", static_cast<std::int64_t>(RecordsPerSecond(tally.Total(), elapsed)));
  });
}

void AppendMissingImportAuditLine(int argc, const char* const* argv, std::chrono::steady_clock::duration elapsed,
                                  int exitStatus) {
  if (LineWritten()) return;
  // --help is no run.
  const OptionsParse parse = ParseImportOptions(argc, argv);
  // Help text is no run, so it gets no audit line, whatever the exit status.
  if (parse.outcome == OptionsParse::Outcome::kHelp) return;
  // After a usage error, parse.options holds what was read up to it, so FILE may still be named.
  Append(exitStatus, [&](JsonLine& line) { AddRunMembers(line, parse.options, elapsed, exitStatus); });
}

}  // namespace vardocket
