/*
 * Builds the closing summary line from a tally. It counts the records done, formats the elapsed
 * time and the rate, and lists the three outcomes of the run's mode. It ends with what was not
 * reached.
 */
#include "import/results/import_summary.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "import/results/duration_text.h"

namespace vardocket {
namespace {

// A short run is read in tenths of a second, a long one on a clock.
std::string FormatElapsed(std::chrono::steady_clock::duration elapsed) {
  // From one minute on, 75 s reads 1:15; shorter runs read in tenths, e.g. "19.2 s".
  if (elapsed >= std::chrono::minutes(1)) return FormatClockDuration(elapsed);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

}  // namespace

std::uint64_t RecordsPerSecond(std::uint64_t records, std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // Zero or negative elapsed time gives 0 instead of dividing by zero.
  if (seconds <= 0) return 0;
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(records) / seconds));
}

std::string ComposeImportSummary(const OutcomeTally& tally, bool rollback,
                                 std::chrono::steady_clock::duration elapsed, bool restNotRead) {
  const std::uint64_t notReached = tally.Count(RecordOutcome::kNotReached);
  // Not-reached records were never sent, so they are kept out of both the done count and the rate.
  const std::uint64_t done = tally.Total() - notReached;
  std::string summary = std::to_string(done) + (done == 1 ? " record in " : " records in ") +
                        FormatElapsed(elapsed) + " (" + std::to_string(RecordsPerSecond(done, elapsed)) +
                        " records/s):";
  // Every outcome of the mode is named, zero counts too, so that scripts
  // find the same words in every run.
  using Outcomes = std::array<RecordOutcome, 3>;
  // A rollback run lists rolled back, not found and failed; any other run lists registered,
  // already registered and failed. A space goes before the first and a comma before the others.
  const Outcomes outcomes =
      rollback ? Outcomes{RecordOutcome::kRolledBack, RecordOutcome::kNotFound, RecordOutcome::kFailed}
               : Outcomes{RecordOutcome::kRegistered, RecordOutcome::kAlreadyRegistered, RecordOutcome::kFailed};
  const char* separator = " ";
  for (RecordOutcome outcome : outcomes) {
    summary += separator + std::to_string(tally.Count(outcome)) + " " + RecordOutcomeName(outcome);
    separator = ", ";
  }
  // Shown when nonzero, or whenever input was left unread, so "and the rest of the input not read"
  // always follows a count.
  if (notReached > 0 || restNotRead) summary += ", " + std::to_string(notReached) + " not reached";
  if (restNotRead) summary += " and the rest of the input not read";
  summary += '\n';
  return summary;
}

}  // namespace vardocket
