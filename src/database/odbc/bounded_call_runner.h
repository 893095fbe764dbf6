// Runs driver calls under a time limit. A driver that honours its own time-out
// options returns by itself; one that does not (a server that accepts a
// connection and then stops answering still acknowledges every packet, and
// one that trickles its answer a byte at a time resets every read time-out)
// must not hold the caller past its limit.
//
// So a limited call runs on the runner's own thread while the caller waits.
// When the limit has passed by kCancelDelay (the drivers' own time-outs, set
// to the same limit, get the first chance: they end the wait with their own
// message and leave the link in a known state), `cancel` is started on a thread
// of its own (it may block too: cancelling on a frozen server means connecting
// to it); when the call still has not returned kGracePeriod later, the caller
// stops waiting and the call is abandoned: it goes on alone on the runner's
// thread, which keeps alive whatever the call captured. Whoever hands a call
// over must therefore let it capture only what it owns (shared state,
// copies), never the caller's stack or an object the caller may destroy.
//
// A call that returns after its cancel was started is reported only once the
// cancel has returned too, so no cancel outlives its call; a cancel still
// running at the end of the grace period is left alone, as an abandoned call is.
//
// One call at a time. The runner's thread comes with the first limited call:
// an idle one that an earlier runner left, or a new one, which starts with the
// call handed over. When the runner goes, an idle thread waits for the next
// runner (threads are never ended: see the .cpp); one still busy with an
// abandoned call goes on alone and ends with the process. A thread left
// inside a driver must not meet the libraries' clean-up at the process's exit
// (the TLS library frees what a driver call may still use):
// ThreadsLeftRunning() tells the program to end without it
// (database/program_end.h).
//
// Without a thread of its own (the system refuses to start one), a limited
// call runs on the caller's thread, unguarded: only the driver's own options
// bound it then.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace vardocket::odbc {

// How long after its limit a call is cancelled, and how long it may take to
// return after that: a call ends at most 2 s after its limit.
inline constexpr std::chrono::milliseconds kCancelDelay{500};
inline constexpr std::chrono::milliseconds kGracePeriod{1500};

enum class CallEnd {
  kInTime,     // returned within its limit
  kLate,       // returned, but only after its limit had passed
  kAbandoned,  // still running kCancelDelay + kGracePeriod after its limit; its result is lost
};

struct CallReport {
  CallEnd end = CallEnd::kInTime;
  std::exception_ptr error;  // what the call threw (not for kAbandoned)
};

class BoundedCallRunner {
 public:
  BoundedCallRunner();
  // Leaves an idle thread to the next runner, and one that is busy with an
  // abandoned call to that call.
  ~BoundedCallRunner();
  BoundedCallRunner(const BoundedCallRunner&) = delete;
  BoundedCallRunner& operator=(const BoundedCallRunner&) = delete;

  // Runs `call` with a limit of `seconds`; 0 runs it on the calling thread
  // without limit (`cancel` is then never used).
  // REQUIRES: !Busy(); seconds >= 0.
  CallReport Run(long seconds, std::function<void()> call, std::function<void()> cancel);

  // True while an abandoned call is still running.
  bool Busy() const;

  // True once any runner of the process has left a call or a cancel running
  // (it may have ended since).
  static bool ThreadsLeftRunning();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared;  // the thread's, once there is one
};

}  // namespace vardocket::odbc
