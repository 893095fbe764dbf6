/*
 * Pauses once at least kEvery has passed since the last pause, reading time from the given clock.
 */
#include "import/database/writer_turns.h"

#include <utility>

#include "platform/sleep.h"

namespace vardocket {

WriterTurns::WriterTurns(Clock clock, Pause pause)
    : clock(std::move(clock)), pause(std::move(pause)), lastTurn(this->clock()) {}

void WriterTurns::AfterBatch() {
  // Suppose the last turn ended 60 ms ago: the call returns at once. At 105 ms it pauses 12 ms and
  // counts anew from the pause's end.
  if (clock() - lastTurn < kEvery) return;
  pause(kPause);
  lastTurn = clock();
}

WriterTurns SystemWriterTurns() {
  return WriterTurns([] { return std::chrono::steady_clock::now(); },
                     [](std::chrono::milliseconds duration) {
                       SleepMilliseconds(static_cast<unsigned>(duration.count()));
                     });
}

}  // namespace vardocket
