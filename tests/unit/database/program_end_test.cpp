// How a program ends: normally while no driver call was left running, and at
// once (its buffered output written, no exit handlers run) after one was. Each
// case runs in a process of its own (a death test), which starts with no call
// left running.
#include "database/program_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "database/odbc/bounded_call_runner.h"

namespace vardocket {
namespace {

// Standard error fully buffered, so that only a flush shows what was written,
// and an exit handler that says it ran.
void PrepareExitCheck() {
  static char buffer[512];
  std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
  std::atexit([] { std::fputs("exit handlers ran", stderr); });
}

TEST(EndProgramDeathTest, WithoutACallLeftRunningTheProgramEndsNormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PrepareExitCheck();
        std::fputs("written;", stderr);
        std::exit(EndProgram(3));
      },
      ::testing::ExitedWithCode(3), "^written;exit handlers ran$");
}

TEST(EndProgramDeathTest, AfterAnAbandonedCallTheProgramEndsAtOnceWithItsOutputWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PrepareExitCheck();
        // Kept for the rest of the process, as an abandoned call keeps its runner's thread.
        auto* runner = new odbc::BoundedCallRunner;
        auto never = std::make_shared<std::promise<void>>();
        runner->Run(1, [never, wait = never->get_future().share()] { wait.wait(); }, [] {});
        std::fputs("written;", stderr);
        EndProgram(3);
        std::exit(4);
      },
      ::testing::ExitedWithCode(3), "^written;$");
}

}  // namespace
}  // namespace vardocket
