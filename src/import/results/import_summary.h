// The line that ends every import, on standard output: how many records were
// done, how long, how fast, and the count of each outcome of the run's mode.
//   "1000000 records in 19.2 s (52083 records/s): 998000 registered, 1500 already registered, 500 failed\n"
// A run that ended early (interrupted, the connection lost) adds the records
// it did not reach, and says when it left the rest of its input unread:
//   "15000 records in 2.1 s (7143 records/s): 15000 registered, 0 already registered, 0 failed, 985000 not reached\n"
//   "... 0 failed, 0 not reached and the rest of the input not read\n"
#pragma once

#include <chrono>
#include <string>

#include "import/results/import_outcome.h"

namespace vardocket {

std::string ComposeImportSummary(const OutcomeTally& tally, bool rollback,
                                 std::chrono::steady_clock::duration elapsed, bool restNotRead = false);

// Records per second over `elapsed`, rounded; 0 when no time has passed.
std::uint64_t RecordsPerSecond(std::uint64_t records, std::chrono::steady_clock::duration elapsed);

}  // namespace vardocket
