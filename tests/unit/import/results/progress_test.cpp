#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>

#include "import/results/progress_line.h"
#include "import/results/progress_meter.h"

namespace vardocket {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RenderProgressLine, ShowsShareRateAndTimes) {
  const struct {
    ProgressSnapshot snapshot;
    std::string line;
  } cases[] = {
      {{350000, 1000000, 0, std::nullopt, seconds(7)},
       "[###-------]  35%  350000/1000000 records  50000/s  0:07 elapsed  0:13 left"},
      {{120, std::nullopt, 250, 1000, seconds(10)},
       "[##--------]  25%  120 records  12/s  0:10 elapsed  0:30 left"},
      {{5, std::nullopt, 500, std::nullopt, seconds(2)}, "5 records  3/s  0:02 elapsed"},
      {{0, 10, 0, std::nullopt, milliseconds(0)}, "[----------]   0%  0/10 records  0:00 elapsed"},
      {{10, 10, 0, std::nullopt, seconds(4)},
       "[##########] 100%  10/10 records  3/s  0:04 elapsed  0:00 left"},
      // The record total is preferred to the byte share.
      {{1, 4, 900, 1000, seconds(1)}, "[##--------]  25%  1/4 records  1/s  0:01 elapsed  0:03 left"},
      {{0, std::nullopt, 0, 0, seconds(1)}, "0 records  0/s  0:01 elapsed"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderProgressLine(c.snapshot), c.line);
}

TEST(RenderProgressLine, DropsTheBarRatherThanPassEightyColumns) {
  const ProgressSnapshot snapshot{9999999999, 9999999999, 0, std::nullopt, std::chrono::hours(99)};
  EXPECT_EQ(RenderProgressLine(snapshot),
            "100%  9999999999/9999999999 records  28058/s  99:00:00 elapsed  0:00 left");
}

struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  SteadyClock AsClock() {
    return [this] { return now; };
  }
};

std::size_t Drawings(const std::string& output) { return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\r')); }

TEST(ProgressMeter, DrawsAtMostTenTimesASecond) {
  FakeClock clock;
  std::ostringstream out;
  ProgressMeter meter(out, clock.AsClock());
  meter.SetTotals(10000, std::nullopt);
  // A record every millisecond for ten seconds.
  for (std::uint64_t done = 1; done <= 10000; ++done) {
    clock.now += milliseconds(1);
    meter.Update(done, 0);
  }
  EXPECT_EQ(Drawings(out.str()), 100u);
  EXPECT_NE(out.str().find("\r[#####-----]  50%  5000/10000 records  1000/s  0:05 elapsed  0:05 left"),
            std::string::npos);
}

TEST(ProgressMeter, DrawsNothingBeforeTheFirstIntervalAndAfterEachOneOnly) {
  FakeClock clock;
  std::ostringstream out;
  ProgressMeter meter(out, clock.AsClock());
  clock.now += milliseconds(99);
  meter.Update(1, 0);
  EXPECT_EQ(out.str(), "");
  clock.now += milliseconds(1);
  meter.Update(2, 0);
  EXPECT_EQ(out.str(), "\r2 records  20/s  0:00 elapsed");
  clock.now += milliseconds(50);
  meter.Update(3, 0);
  EXPECT_EQ(Drawings(out.str()), 1u);
  // Updates far apart each draw.
  clock.now += seconds(5);
  meter.Update(4, 0);
  clock.now += seconds(5);
  meter.Update(5, 0);
  EXPECT_EQ(Drawings(out.str()), 3u);
  EXPECT_EQ(meter.Elapsed(), milliseconds(10150));
}

TEST(ProgressMeter, ClearsItsLineAndBlanksTheRestOfALongerOne) {
  FakeClock clock;
  std::ostringstream out;
  ProgressMeter meter(out, clock.AsClock());
  clock.now += seconds(1);
  meter.Update(1000, 0);
  const std::string first = "\r1000 records  1000/s  0:01 elapsed";
  ASSERT_EQ(out.str(), first);
  meter.Clear();
  const std::string blank = "\r" + std::string(first.size() - 1, ' ') + "\r";
  EXPECT_EQ(out.str(), first + blank);
  meter.Clear();  // nothing drawn: nothing to erase
  EXPECT_EQ(out.str(), first + blank);

  std::ostringstream second;
  ProgressMeter shrinking(second, clock.AsClock());
  clock.now += seconds(1);
  shrinking.Update(123456, 0);
  clock.now += seconds(1);
  shrinking.Update(9, 0);
  const std::string longer = "123456 records  123456/s  0:01 elapsed";
  const std::string shorter = "9 records  5/s  0:02 elapsed";
  EXPECT_EQ(second.str(), "\r" + longer + "\r" + shorter + std::string(longer.size() - shorter.size(), ' '));
}

}  // namespace
}  // namespace vardocket
