/*
 * Draws a progress line in place on a stream. Each Update rewrites it after a carriage return, no
 * more often than kProgressRefreshInterval, and pads with blanks over a longer earlier line. Clear
 * blanks it and returns to its start. SetTotals fills the totals of the snapshot that every
 * drawing renders.
 */
#include "import/progress_meter.h"

#include <string>
#include <utility>

namespace vardocket {

ProgressMeter::ProgressMeter(std::ostream& out, SteadyClock clock)
    : out_(out), clock_(std::move(clock)), start_(clock_()), lastDrawing_(start_) {}

void ProgressMeter::SetTotals(std::optional<std::uint64_t> records, std::optional<std::uint64_t> bytes) {
  snapshot_.recordsTotal = records;
  snapshot_.bytesTotal = bytes;
}

void ProgressMeter::Update(std::uint64_t recordsDone, std::uint64_t bytesDone) {
  const auto now = clock_();
  // Updates sooner than the interval draw nothing, their counts included.
  if (now - lastDrawing_ < kProgressRefreshInterval) return;
  lastDrawing_ = now;
  snapshot_.recordsDone = recordsDone;
  snapshot_.bytesDone = bytesDone;
  snapshot_.elapsed = now - start_;
  std::string line = RenderProgressLine(snapshot_);
  const std::size_t width = line.size();
  // Blanks over what is left of a longer earlier line.
  if (width < drawnWidth_) line.append(drawnWidth_ - width, ' ');
  out_ << '\r' << line << std::flush;
  drawnWidth_ = width;
}

void ProgressMeter::Clear() {
  if (drawnWidth_ == 0) return;
  out_ << '\r' << std::string(drawnWidth_, ' ') << '\r' << std::flush;
  drawnWidth_ = 0;
}

}  // namespace vardocket
