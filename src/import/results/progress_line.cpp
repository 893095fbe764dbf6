/*
 * Renders one progress line from a snapshot. It shows an optional bar and percentage, the record
 * count, the rate, the elapsed time and an estimate of the time left. The share done drives the
 * bar, the percentage and the estimate.
 */
#include "import/results/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "import/results/duration_text.h"
#include "import/results/import_summary.h"

namespace vardocket {
namespace {

constexpr int kBarWidth = 10;
// A line longer than the terminal wraps, and every redraw would then leave a
// line behind; the bar gives way first.
constexpr std::size_t kMaxLineWidth = 79;

// A known record total wins over a known byte total. A total of zero is treated as unknown, so
// nothing divides by zero.
std::optional<double> ShareDone(const ProgressSnapshot& snapshot) {
  if (snapshot.recordsTotal && *snapshot.recordsTotal > 0) {
    return static_cast<double>(snapshot.recordsDone) / static_cast<double>(*snapshot.recordsTotal);
  }
  if (snapshot.bytesTotal && *snapshot.bytesTotal > 0) {
    return static_cast<double>(snapshot.bytesDone) / static_cast<double>(*snapshot.bytesTotal);
  }
  return std::nullopt;
}

}  // namespace

std::string RenderProgressLine(const ProgressSnapshot& snapshot) {
  std::string bar;
  std::string line;
  const std::optional<double> share = ShareDone(snapshot);
  if (share) {
    // Clamped so the bar and percentage stay within 0 to 100 even past the total. The casts
    // truncate, so 0.357 fills 3 cells and shows 35%.
    const double clamped = std::clamp(*share, 0.0, 1.0);
    const int filled = static_cast<int>(clamped * kBarWidth);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(clamped * 100));
    bar = '[' + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] ";
    line += std::string(percent) + "  ";
  }
  line += std::to_string(snapshot.recordsDone);
  if (snapshot.recordsTotal) line += '/' + std::to_string(*snapshot.recordsTotal);
  line += " records";
  // The rate is left out until some time has passed.
  if (snapshot.elapsed > std::chrono::steady_clock::duration::zero()) {
    line += "  " + std::to_string(RecordsPerSecond(snapshot.recordsDone, snapshot.elapsed)) + "/s";
  }
  line += "  " + FormatClockDuration(snapshot.elapsed) + " elapsed";
  // Time left at the average pace so far; unknown before anything is done.
  if (share && *share > 0) {
    // With 7 s elapsed and a share of 0.35, 7 × 0.65 / 0.35 gives 13 s left. A share above 1 is
    // capped, so an overrun shows 0:00 left.
    const double left = std::chrono::duration<double>(snapshot.elapsed).count() * (1 - std::min(*share, 1.0)) / *share;
    line += "  " + FormatClockDuration(std::chrono::seconds(std::llround(left))) +
            " left";
  }
  // When the whole would exceed 79 columns, the bar is dropped and the figures stay.
  return bar.size() + line.size() <= kMaxLineWidth ? bar + line : line;
}

}  // namespace vardocket
