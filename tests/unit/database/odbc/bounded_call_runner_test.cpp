// The runner that keeps a call's time limit: a call that returns in time, one
// that returns only once cancelled, and one that does not return at all,
// which the caller stops waiting for. Limits are 1 s; the upper bounds only
// catch a hang.
#include "database/odbc/bounded_call_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace vardocket::odbc {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(BoundedCallRunner, NoLimitRunsTheCallHereAndNeverCancels) {
  BoundedCallRunner runner;
  std::thread::id ranOn;
  bool cancelled = false;
  const CallReport report = runner.Run(0, [&] { ranOn = std::this_thread::get_id(); }, [&] { cancelled = true; });
  EXPECT_EQ(report.end, CallEnd::kInTime);
  EXPECT_FALSE(report.error);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(cancelled);
}

TEST(BoundedCallRunner, ACallInTimeRunsOnTheRunnersThreadAndKeepsWhatItThrew) {
  BoundedCallRunner runner;
  auto ranOn = std::make_shared<std::thread::id>();
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  for (int i = 0; i < 3; ++i) {
    const CallReport report = runner.Run(
        1, [ranOn] { *ranOn = std::this_thread::get_id(); }, [cancelled] { *cancelled = true; });
    EXPECT_EQ(report.end, CallEnd::kInTime);
    EXPECT_NE(*ranOn, std::this_thread::get_id());
  }
  const CallReport failed = runner.Run(1, [] { throw std::runtime_error("refused"); }, [] {});
  EXPECT_EQ(failed.end, CallEnd::kInTime);
  ASSERT_TRUE(failed.error);
  EXPECT_THROW(std::rethrow_exception(failed.error), std::runtime_error);
  EXPECT_FALSE(*cancelled);
  EXPECT_FALSE(runner.Busy());
}

TEST(BoundedCallRunner, ACallThatOnlyACancelEndsIsLate) {
  BoundedCallRunner runner;
  auto cancelled = std::make_shared<std::promise<void>>();
  const auto start = Clock::now();
  const CallReport report = runner.Run(
      1,
      [released = cancelled->get_future().share()] {
        released.wait();
        throw std::runtime_error("cancelled");
      },
      [cancelled] { cancelled->set_value(); });
  const double seconds = SecondsSince(start);
  std::printf("cancelled call returned after %.2f s (limit 1 s)\n", seconds);
  EXPECT_EQ(report.end, CallEnd::kLate);
  EXPECT_TRUE(report.error);
  EXPECT_GE(seconds, 1.0);
  EXPECT_LT(seconds, 10.0);
  EXPECT_FALSE(runner.Busy());
}

// A call that returns after its limit, before its cancel was due, is late
// all the same: the driver answered too late, and a caller must not take its
// answer (or its error) for one given in time.
TEST(BoundedCallRunner, ACallThatReturnsAfterItsLimitButBeforeTheCancelIsLate) {
  BoundedCallRunner runner;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  const CallReport report = runner.Run(
      1, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1000) + kCancelDelay / 2); },
      [cancelled] { *cancelled = true; });
  EXPECT_EQ(report.end, CallEnd::kLate);
  EXPECT_FALSE(*cancelled);
  EXPECT_FALSE(runner.Busy());
}

TEST(BoundedCallRunner, ACallThatDoesNotReturnIsAbandonedAndGoesOnAlone) {
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  auto cancelCalls = std::make_shared<std::atomic<int>>(0);
  const auto start = Clock::now();
  {
    BoundedCallRunner runner;
    const CallReport report = runner.Run(
        1,
        [released = release->get_future().share(), finished] {
          released.wait();
          finished->set_value();
        },
        [cancelCalls] { ++*cancelCalls; });
    const double seconds = SecondsSince(start);
    std::printf("abandoned after %.2f s (limit 1 s)\n", seconds);
    EXPECT_EQ(report.end, CallEnd::kAbandoned);
    EXPECT_GE(seconds, 1.0 + std::chrono::duration<double>(kCancelDelay + kGracePeriod).count() - 0.01);
    EXPECT_LT(seconds, 10.0);
    EXPECT_TRUE(runner.Busy());
    EXPECT_EQ(*cancelCalls, 1);
    EXPECT_TRUE(BoundedCallRunner::ThreadsLeftRunning());
  }
  // The runner is gone, its thread still busy with the abandoned call: the
  // next runner of the process takes another thread, and its call runs and
  // returns in time.
  {
    BoundedCallRunner next;
    std::atomic<bool> ran{false};
    const CallReport report = next.Run(1, [&ran] { ran = true; }, [] {});
    EXPECT_EQ(report.end, CallEnd::kInTime);
    EXPECT_TRUE(ran);
  }
  // The abandoned call still ends on its thread.
  release->set_value();
  EXPECT_EQ(finished->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The call returns as soon as the cancel releases it, but the cancel itself
// takes a while longer: the runner reports the call only once the cancel has
// returned and let go of what it captured, so no cancel outlives its call.
TEST(BoundedCallRunner, ALateCallIsReportedOnlyOnceItsCancelHasReturned) {
  BoundedCallRunner runner;
  auto released = std::make_shared<std::promise<void>>();
  auto cancelEnded = std::make_shared<std::atomic<bool>>(false);
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> capturedByCancel = captured;
  const CallReport report = runner.Run(
      1, [done = released->get_future().share()] { done.wait(); },
      [released, cancelEnded, captured] {
        released->set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        *cancelEnded = true;
      });
  captured.reset();
  EXPECT_EQ(report.end, CallEnd::kLate);
  EXPECT_TRUE(*cancelEnded);
  EXPECT_TRUE(capturedByCancel.expired());
  EXPECT_FALSE(runner.Busy());
}

// A cancel that never returns is left alone at the end of the grace period,
// as an abandoned call is, and the process is told so.
TEST(BoundedCallRunner, ACancelThatDoesNotReturnIsLeftRunning) {
  auto release = std::make_shared<std::promise<void>>();
  auto cancelReleased = std::make_shared<std::promise<void>>();
  const auto start = Clock::now();
  BoundedCallRunner runner;
  const CallReport report = runner.Run(
      1, [done = release->get_future().share()] { done.wait(); },
      [release, blocked = cancelReleased->get_future().share()] {
        release->set_value();
        blocked.wait();
      });
  const double seconds = SecondsSince(start);
  std::printf("gave up on the cancel after %.2f s (limit 1 s)\n", seconds);
  EXPECT_EQ(report.end, CallEnd::kLate);
  EXPECT_GE(seconds, 1.0 + std::chrono::duration<double>(kCancelDelay + kGracePeriod).count() - 0.01);
  EXPECT_LT(seconds, 10.0);
  EXPECT_TRUE(BoundedCallRunner::ThreadsLeftRunning());
  cancelReleased->set_value();
}

}  // namespace
}  // namespace vardocket::odbc
