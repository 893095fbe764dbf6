#include "database/libpq/call_watch.h"

#include <libpq-fe.h>

#include <array>
#include <utility>

namespace vardocket::libpq {

CallWatch::CallWatch() : thread([this] { Run(); }) {}

CallWatch::~CallWatch() {
  {
    const MutexLock lock(mutex);
    ending = true;
  }
  changed.NotifyAll();
  thread.join();
}

void CallWatch::Arm(pg_cancel* callCancel, int seconds) {
  if (seconds <= 0 || callCancel == nullptr) return;
  {
    const MutexLock lock(mutex);
    cancel = callCancel;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    armed = true;
    cancelled = false;
  }
  changed.NotifyAll();
}

bool CallWatch::Disarm() {
  const MutexLock lock(mutex);
  armed = false;
  return std::exchange(cancelled, false);
}

void CallWatch::Run() {
  const MutexLock lock(mutex);
  while (!ending) {
    if (!armed) {
      changed.Wait(mutex);
      continue;
    }
    if (changed.WaitUntil(mutex, deadline) || !armed) continue;
    // The cancel goes on a connection of its own and is safe from another
    // thread; the call it reaches ends with an error (or, in a COMMIT's wait
    // for the standby, with a warning).
    std::array<char, 256> error{};
    PQcancel(cancel, error.data(), static_cast<int>(error.size()));
    cancelled = true;
    armed = false;
  }
}

}  // namespace vardocket::libpq
