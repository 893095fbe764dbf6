/*
 * Maps outcomes to their report words, sums a tally and turns a tally into the run's exit status.
 */
#include "import/results/import_outcome.h"

#include <numeric>

#include "audit/outcome_words.h"

namespace vardocket {

const char* RecordOutcomeName(RecordOutcome outcome) {
  switch (outcome) {
    case RecordOutcome::kRegistered:
      return outcome_words::kRegistered;
    case RecordOutcome::kAlreadyRegistered:
      return outcome_words::kAlreadyRegistered;
    case RecordOutcome::kRolledBack:
      return outcome_words::kRolledBack;
    case RecordOutcome::kNotFound:
      return outcome_words::kNotFound;
    case RecordOutcome::kNotReached:
      return outcome_words::kNotReached;
    case RecordOutcome::kFailed:
      // kFailed leaves the switch, so it shares the final return with any value outside the enum.
      break;
  }
  return outcome_words::kFailed;
}

// A uint64 zero as the start value keeps the sum in 64 bits, where a plain 0 would sum in int.
std::uint64_t OutcomeTally::Total() const { return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0}); }

int ImportExitStatus(const OutcomeTally& tally) {
  // Not-reached records count against the run as failures do, so an interrupted run without
  // failures still exits kImportSomeFailed.
  const bool allDone = tally.Count(RecordOutcome::kFailed) == 0 && tally.Count(RecordOutcome::kNotReached) == 0;
  return allDone ? kImportAllDone : kImportSomeFailed;
}

}  // namespace vardocket
