// The client's own bound on a libpq call, behind the server's
// statement_timeout: a call still running at its deadline is cancelled
// through PQcancel, from a thread that waits for the deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
  void Arm(pg_cancel* cancel, int seconds);
  // Ends the watch; true when the call was cancelled meanwhile.
  bool Disarm();

 private:
  void Run();

  std::mutex mutex;
  std::condition_variable changed;
  pg_cancel* cancel = nullptr;
  std::chrono::steady_clock::time_point deadline;
  bool armed = false;
  bool cancelled = false;
  bool ending = false;
  std::thread thread;
};

}  // namespace vardocket::libpq
