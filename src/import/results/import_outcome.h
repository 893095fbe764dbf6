// What happened to each record of an import: the outcome of the vardocket
// call the record stands for, and the tally of a whole run with its exit
// status.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vardocket {

// Exit statuses of vardocket-import.
inline constexpr int kImportAllDone = 0;
inline constexpr int kImportSomeFailed = 1;
// Usage, settings or connection error before any record was done.
inline constexpr int kImportNotStarted = 2;

enum class RecordOutcome {
  kRegistered,         // a row was inserted
  kAlreadyRegistered,  // a row with that file name was there (also from earlier in the file)
  kRolledBack,         // --rollback: the row was deleted
  kNotFound,           // --rollback: there was no such row
  kFailed,             // the record or its database call failed; see the message
  kNotReached,         // the run ended before the record was sent (interrupted, stopped)
};
inline constexpr std::size_t kRecordOutcomeCount = 6;

// "registered", "already registered", "rolled back", "not found", "failed",
// "not reached".
const char* RecordOutcomeName(RecordOutcome outcome);

struct RecordResult {
  std::uint64_t recordNumber = 0;
  // Physical line on which the record starts, for the failure listing.
  std::uint64_t firstLine = 0;
  RecordOutcome outcome = RecordOutcome::kFailed;
  // Why it failed (the message the vardocket call would show, or what is
  // wrong with the record); empty for the other outcomes.
  std::string message;
};

class OutcomeTally {
 public:
  void Add(RecordOutcome outcome) { ++counts[static_cast<std::size_t>(outcome)]; }
  std::uint64_t Count(RecordOutcome outcome) const { return counts[static_cast<std::size_t>(outcome)]; }
  std::uint64_t Total() const;

 private:
  std::array<std::uint64_t, kRecordOutcomeCount> counts{};
};

// kImportAllDone when every record was done and none failed, otherwise
// kImportSomeFailed (the other records were still done). Errors before any record (kImportNotStarted)
// never reach a tally.
int ImportExitStatus(const OutcomeTally& tally);

}  // namespace vardocket
