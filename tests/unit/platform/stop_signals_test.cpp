// The stop signals as a run meets them: each one, sent to a child process
// that watches them, only raises the flag; a second SIGINT ends the child at
// once; EndByStopSignal ends it by the signal that came; a signal the child
// was started with ignored stays ignored.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/stop_signals.h"

namespace vardocket {
namespace {

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Exit statuses of the children, checked where nothing else can report.
constexpr int kNotArrived = 10;
constexpr int kWrongName = 11;
constexpr int kArrivedTooEarly = 12;
constexpr int kStillAlive = 13;

TEST(StopSignals, TheFirstRaisesTheFlagAndTheEndIsBySignal) {
  const struct {
    int number;
    const char* name;
  } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    const int status = InChild([&] {
      WatchStopSignals();
      if (StopSignalArrived()) _exit(kArrivedTooEarly);
      raise(c.number);
      // A repeated SIGTERM or SIGHUP changes nothing.
      if (c.number != SIGINT) raise(c.number);
      if (!StopSignalArrived()) _exit(kNotArrived);
      if (StopSignalName() != c.name) _exit(kWrongName);
      EndByStopSignal();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.number) << c.name;
  }
}

TEST(StopSignals, ASecondInterruptEndsAtOnce) {
  for (const int first : {SIGINT, SIGTERM}) {
    const int status = InChild([&] {
      WatchStopSignals();
      raise(first);
      raise(SIGINT);
      _exit(kStillAlive);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << first << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
  }
}

TEST(StopSignals, WhatTheProcessWasStartedWithIgnoredStaysIgnored) {
  const int status = InChild([] {
    signal(SIGHUP, SIG_IGN);
    WatchStopSignals();
    raise(SIGHUP);
    if (StopSignalArrived()) _exit(kArrivedTooEarly);
    raise(SIGTERM);
    if (StopSignalName() != "SIGTERM") _exit(kWrongName);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vardocket
