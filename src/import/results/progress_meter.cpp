/*
 * Throttles redraws of the progress line on one stream. It keeps the totals in a snapshot between
 * updates and measures elapsed time from construction. It remembers the drawn width, so that
 * shorter lines and Clear can blank leftovers.
 */
#include "import/results/progress_meter.h"

#include <string>
#include <utility>

namespace vardocket {

ProgressMeter::ProgressMeter(std::ostream& out, SteadyClock steadyClock)
    : out(out), clock(std::move(steadyClock)), start(clock()), lastDrawing(start) {}

void ProgressMeter::SetTotals(std::optional<std::uint64_t> records, std::optional<std::uint64_t> bytes) {
  snapshot.recordsTotal = records;
  snapshot.bytesTotal = bytes;
}

void ProgressMeter::Update(std::uint64_t recordsDone, std::uint64_t bytesDone) {
  const auto now = clock();
  // lastDrawing starts equal to start, so nothing is drawn within the first interval. Updates in
  // between are dropped, not queued.
  if (now - lastDrawing < kProgressRefreshInterval) return;
  lastDrawing = now;
  snapshot.recordsDone = recordsDone;
  snapshot.bytesDone = bytesDone;
  snapshot.elapsed = now - start;
  std::string line = RenderProgressLine(snapshot);
  const std::size_t width = line.size();
  // Blanks over what is left of a longer earlier line.
  if (width < drawnWidth) line.append(drawnWidth - width, ' ');
  out << '\r' << line << std::flush;
  drawnWidth = width;
}

void ProgressMeter::Clear() {
  if (drawnWidth == 0) return;
  // Ends with a second carriage return so the next text starts at the column where the bar did.
  out << '\r' << std::string(drawnWidth, ' ') << '\r' << std::flush;
  drawnWidth = 0;
}

}  // namespace vardocket
