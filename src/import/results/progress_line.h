// The text of the progress bar: records done, of how many when that is
// known, the share done, the rate, the time elapsed and the time left.
//
// The share comes from the records when their total is known, else from the
// bytes read of an input whose size is known (a regular file): that costs
// nothing, needs no second pass over a file of millions of records, and ends
// at exactly 100%. Standard input from a pipe has neither, and the bar then
// shows count, rate and elapsed time only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vardocket {

struct ProgressSnapshot {
  std::uint64_t recordsDone = 0;
  std::optional<std::uint64_t> recordsTotal;
  std::uint64_t bytesDone = 0;
  std::optional<std::uint64_t> bytesTotal;
  std::chrono::steady_clock::duration elapsed{};
};

// One line without line end; the bar is left out where it would make the
// line longer than 79 columns:
//   "[###-------]  35%  350000/1000000 records  52310/s  0:07 elapsed  0:13 left"
std::string RenderProgressLine(const ProgressSnapshot& snapshot);

}  // namespace vardocket
