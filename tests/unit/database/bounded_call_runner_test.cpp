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

// Measures on the steady clock, so changes to the wall clock do not affect the timing bounds.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(BoundedCallRunner, NoLimitRunsTheCallHereAndNeverCancels) {
  BoundedCallRunner runner;
  std::thread::id ranOn;
  bool cancelled = false;
  // A limit of 0 runs the call on the calling thread, reports InTime, and never invokes the cancel
  // callable.
  const CallReport report = runner.Run(0, [&] { ranOn = std::this_thread::get_id(); }, [&] { cancelled = true; });
  EXPECT_EQ(report.end, CallEnd::InTime);
  EXPECT_FALSE(report.error);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(cancelled);
}

TEST(BoundedCallRunner, ACallInTimeRunsOnTheRunnersThreadAndKeepsWhatItThrew) {
  BoundedCallRunner runner;
  auto ranOn = std::make_shared<std::thread::id>();
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  // Three runs in a row on one runner each finish InTime on another thread.
  for (int i = 0; i < 3; ++i) {
    const CallReport report = runner.Run(
        1, [ranOn] { *ranOn = std::this_thread::get_id(); }, [cancelled] { *cancelled = true; });
    EXPECT_EQ(report.end, CallEnd::InTime);
    EXPECT_NE(*ranOn, std::this_thread::get_id());
  }
  // The exception is kept in report.error and is not rethrown by Run.
  const CallReport failed = runner.Run(1, [] { throw std::runtime_error("refused"); }, [] {});
  EXPECT_EQ(failed.end, CallEnd::InTime);
  ASSERT_TRUE(failed.error);
  EXPECT_THROW(std::rethrow_exception(failed.error), std::runtime_error);
  EXPECT_FALSE(*cancelled);
  EXPECT_FALSE(runner.Busy());
}

TEST(BoundedCallRunner, ACallThatOnlyACancelEndsIsLate) {
  BoundedCallRunner runner;
  auto cancelled = std::make_shared<std::promise<void>>();
  const auto start = Clock::now();
  // The call blocks until the cancel callable fulfils the promise, so it can only end after
  // cancellation.
  const CallReport report = runner.Run(
      1,
      [released = cancelled->get_future().share()] {
        released.wait();
        throw std::runtime_error("cancelled");
      },
      [cancelled] { cancelled->set_value(); });
  const double seconds = SecondsSince(start);
  std::printf("cancelled call returned after %.2f s (limit 1 s)\n", seconds);
  EXPECT_EQ(report.end, CallEnd::Late);
  EXPECT_TRUE(report.error);
  // Cancellation comes only once the 1 s limit has passed.
  EXPECT_GE(seconds, 1.0);
  EXPECT_LT(seconds, 10.0);
  // The cancelled call has returned, so the runner is free again.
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
    EXPECT_EQ(report.end, CallEnd::Abandoned);
    // Giving up waits for the limit plus kCancelDelay and kGracePeriod, less 0.01 s of slack for
    // rounding.
    EXPECT_GE(seconds, 1.0 + std::chrono::duration<double>(kCancelDelay + kGracePeriod).count() - 0.01);
    EXPECT_LT(seconds, 10.0);
    // Busy stays true because the abandoned call is still running.
    EXPECT_TRUE(runner.Busy());
    EXPECT_EQ(*cancelCalls, 1);
  }
  // The runner is gone; the abandoned call still ends on its thread.
  release->set_value();
  EXPECT_EQ(finished->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace vardocket::odbc
