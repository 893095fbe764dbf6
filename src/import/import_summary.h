// The line that ends every import, on standard output: how many records,
// how long, how fast, and the count of each outcome of the run's mode.
//   "1000000 records in 19.2 s (52083 records/s): 998000 registered, 1500 already registered, 500 failed\n"
#pragma once

#include <chrono>
#include <string>

#include "import/import_outcome.h"

namespace vardocket {

std::string ComposeImportSummary(const OutcomeTally& tally, bool rollback,
                                 std::chrono::steady_clock::duration elapsed);

// Records per second over `elapsed`, rounded; 0 when no time has passed.
std::uint64_t RecordsPerSecond(std::uint64_t records, std::chrono::steady_clock::duration elapsed);

}  // namespace vardocket
