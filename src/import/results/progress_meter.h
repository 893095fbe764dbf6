// Draws the progress bar on one line of a stream (standard error), redrawn in
// place with a carriage return, at most ten times a second however often it
// is told of progress, so that drawing never slows the import. The clock is
// handed in, so tests drive time themselves.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "import/results/progress_line.h"

namespace vardocket {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::milliseconds kProgressRefreshInterval{100};

class ProgressMeter {
 public:
  // REQUIRES: `out` outlives the meter. The run's time starts now.
  ProgressMeter(std::ostream& out, SteadyClock clock);

  // Totals as far as they are known; see ProgressSnapshot.
  void SetTotals(std::optional<std::uint64_t> records, std::optional<std::uint64_t> bytes);

  // Draws the bar when a refresh interval has passed since the last drawing
  // (the first one after the first interval, so a short run shows no bar).
  void Update(std::uint64_t recordsDone, std::uint64_t bytesDone);

  // Erases the bar, so that other text can be written to the same stream;
  // the next due Update draws it again.
  void Clear();

  std::chrono::steady_clock::duration Elapsed() const { return clock() - start; }

 private:
  std::ostream& out;
  SteadyClock clock;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastDrawing;
  ProgressSnapshot snapshot;
  std::size_t drawnWidth = 0;
};

}  // namespace vardocket
