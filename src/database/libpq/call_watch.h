// The client's own bound on a libpq call, behind the server's
// statement_timeout: a call still running at its deadline is cancelled
// through PQcancel, from a thread that waits for the deadline.
#pragma once

#include <chrono>
#include <thread>

#include "platform/mutex.h"

struct pg_cancel;

namespace vardocket::libpq {

class CallWatch {
 public:
  CallWatch();
  ~CallWatch();
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // Watches the call that starts now for `seconds` (0: not at all); `cancel`
  // (PQgetCancel's) must outlive the call.
  void Arm(pg_cancel* cancel, int seconds) EXCLUDES(mutex);
  // Ends the watch; true when the call was cancelled meanwhile.
  bool Disarm() EXCLUDES(mutex);

 private:
  void Run() EXCLUDES(mutex);

  // The calling thread arms and disarms; the watching thread waits and
  // cancels.
  Mutex mutex;
  ConditionVariable changed;
  pg_cancel* cancel GUARDED_BY(mutex) = nullptr;
  std::chrono::steady_clock::time_point deadline GUARDED_BY(mutex);
  bool armed GUARDED_BY(mutex) = false;
  bool cancelled GUARDED_BY(mutex) = false;
  bool ending GUARDED_BY(mutex) = false;
  std::thread thread;
};

}  // namespace vardocket::libpq
