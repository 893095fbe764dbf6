#include "import/results/import_outcome.h"

#include <numeric>


namespace vardocket {

const char* RecordOutcomeName(RecordOutcome outcome) {
  switch (outcome) {
    case RecordOutcome::kRegistered:
      return "registered";
    case RecordOutcome::kAlreadyRegistered:
      return "already registered";
    case RecordOutcome::kRolledBack:
      return "rolled back";
    case RecordOutcome::kNotFound:
      return "not found";
    case RecordOutcome::kNotReached:
      return "not reached";
    case RecordOutcome::kFailed:
      break;
  }
  return "failed";
}

std::uint64_t OutcomeTally::Total() const { return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0}); }

int ImportExitStatus(const OutcomeTally& tally) {
  const bool allDone = tally.Count(RecordOutcome::kFailed) == 0 && tally.Count(RecordOutcome::kNotReached) == 0;
  return allDone ? kImportAllDone : kImportSomeFailed;
}

}  // namespace vardocket
