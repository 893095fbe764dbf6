// Opening a connection again after it was lost: a server that restarts, or
// a cluster that fails over to another node, takes a few seconds to take
// connections again, so one attempt is not enough and a loop without end
// would never let the caller go.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "database/ado_database.h"

namespace vardocket {

// How the attempts go: with pauses of kFirstPause, doubling up to
// kLongestPause, until one opens or `budget` has passed since the first
// (0: no end). Without a budget, the connection's own time limit
// (CADODatabase::GetConnectionTimeout) is it.
struct ReopenPolicy {
  static constexpr std::chrono::milliseconds kFirstPause{250};
  static constexpr std::chrono::milliseconds kLongestPause{4000};

  std::optional<std::chrono::seconds> budget;
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> pause;  // the platform's sleep when empty
  // Asked before each pause: true ends the attempts at once (a stop signal).
  std::function<bool()> giveUp;
  // Run once the connection is open again, before the caller goes on: what
  // the caller set up on the session before (it went with the old one).
  std::function<void()> reopened;
};

// Closes `database` (what will not close is given up) and opens it again
// under `policy`. True once it is open; false when the budget ran out, the
// last attempt's error then being the database's last error.
bool ReopenWithin(CADODatabase& database, const ReopenPolicy& policy = {});

}  // namespace vardocket
