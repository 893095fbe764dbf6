// How often the import leaves SQLite's write lock to other writers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "import/database/writer_turns.h"

namespace vardocket {
namespace {

using std::chrono::milliseconds;

TEST(WriterTurnsTest, PausesOnceTheLockWasHeldForAWhileSinceTheLastPause) {
  std::chrono::steady_clock::time_point now{};
  std::vector<long> pauses;
  WriterTurns turns([&] { return now; },
                    [&](milliseconds duration) {
                      pauses.push_back(static_cast<long>(duration.count()));
                      now += duration;
                    });
  // Batches of 40 ms: a turn after the third (120 ms), then after three more.
  for (int batch = 0; batch < 6; ++batch) {
    now += milliseconds(40);
    turns.AfterBatch();
  }
  EXPECT_THAT(pauses, ::testing::ElementsAre(WriterTurns::kPause.count(), WriterTurns::kPause.count()));
  // Long batches each give a turn.
  pauses.clear();
  now += milliseconds(500);
  turns.AfterBatch();
  now += milliseconds(500);
  turns.AfterBatch();
  EXPECT_EQ(pauses.size(), 2u);
}

}  // namespace
}  // namespace vardocket
