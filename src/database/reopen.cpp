/*
 * Reopens a lost connection by repeated close-and-open attempts, pausing between failures with a
 * wait that doubles from kFirstPause to kLongestPause and is clipped to the budget left, until one
 * opens, the budget runs out or giveUp says stop.
 */
#include "database/reopen.h"

#include <algorithm>

#include "platform/sleep.h"

namespace vardocket {
namespace {

bool OpenAgain(CADODatabase& database) {
  try {
    database.Close();
  } catch (const _com_error&) {
    // A connection that cannot even close is given up; Open starts anew.
  }
  try {
    return database.Open();
  } catch (const _com_error& error) {
    database.CaptureComError(error);
    return false;
  }
}

}  // namespace

bool ReopenWithin(CADODatabase& database, const ReopenPolicy& policy) {
  const auto start = policy.clock();
  const std::chrono::seconds budget = policy.budget.value_or(std::chrono::seconds(database.GetConnectionTimeout()));
  const bool endless = budget.count() == 0;
  std::chrono::milliseconds pause = ReopenPolicy::kFirstPause;
  while (!OpenAgain(database)) {
    const auto elapsed = policy.clock() - start;
    if ((!endless && elapsed >= budget) || (policy.giveUp && policy.giveUp())) return false;
    std::chrono::milliseconds wait = pause;
    // With 300 ms of the budget left and a 1000 ms pause due, it waits 300 ms, so one last attempt
    // comes as the budget ends.
    if (!endless) wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(budget - elapsed));
    if (policy.pause) {
      policy.pause(wait);
    } else {
      SleepMilliseconds(static_cast<unsigned>(wait.count()));
    }
    pause = std::min(pause * 2, ReopenPolicy::kLongestPause);
  }
  if (policy.reopened) policy.reopened();
  return true;
}

}  // namespace vardocket
