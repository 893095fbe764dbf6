// SQLite lets one writer at a time into its file, and a writer that finds the
// lock taken polls for it at intervals of its own. An import that begins its
// next batch right after committing the last one could keep such a writer (a
// vardocket call beside it) waiting for many batches, until its lock wait ran
// out. So the import leaves the lock free for a moment now and then: at least
// kPause once per kEvery of batches, which bounds the other writer's wait by
// about kEvery and costs the import about a tenth of its time on SQLite only.
#pragma once

#include <chrono>
#include <functional>

namespace vardocket {

class WriterTurns {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Pause = std::function<void(std::chrono::milliseconds)>;

  static constexpr std::chrono::milliseconds kEvery{100};
  static constexpr std::chrono::milliseconds kPause{12};

  WriterTurns(Clock clock, Pause pause);

  // Called once the batch's transaction has ended: pauses when the lock has
  // been taken for kEvery since the last pause.
  void AfterBatch();

 private:
  Clock clock;
  Pause pause;
  std::chrono::steady_clock::time_point lastTurn;
};

// Writer turns on the steady clock, pausing with the platform's sleep.
WriterTurns SystemWriterTurns();

}  // namespace vardocket
