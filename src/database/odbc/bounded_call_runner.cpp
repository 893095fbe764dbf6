#include "database/odbc/bounded_call_runner.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vardocket::odbc {

// One worker thread and what it shares with the runner that uses it.
struct BoundedCallRunner::Shared {
  // Guards call, running, cancelling and error: the runner, the worker
  // thread and a cancel's thread all read and change them.
  std::mutex mutex;
  // Signalled, under `mutex`, whenever one of those fields changes.
  std::condition_variable changed;
  std::function<void()> call;  // set while a call waits for the thread
  bool running = false;        // from handing over until the call has returned
  bool cancelling = false;     // from starting the cancel until it has returned
  std::exception_ptr error;
};

namespace {

std::atomic<bool> threadsLeftRunning{false};

// Worker threads whose runner went while they were idle, waiting for the next
// runner. A thread is never ended: one that ends while the process ends races
// the libraries' own clean-up at exit (the drivers' TLS library frees its
// per-thread state then, and crashed doing so), and waiting for it to end
// would cost every call a thread switch more. So an idle thread waits here,
// holding nothing of any call, until another runner needs one or the process
// ends. The list is never destroyed, as its threads never end.
struct IdleWorkers {
  // Guards parked: any runner of the process may take a thread or leave one.
  std::mutex mutex;
  std::vector<std::shared_ptr<BoundedCallRunner::Shared>> parked;
};

IdleWorkers& Idle() {
  static IdleWorkers* const idle = new IdleWorkers;
  return *idle;
}

void ServeCalls(const std::shared_ptr<BoundedCallRunner::Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return static_cast<bool>(shared->call); });
    std::function<void()> call = std::move(shared->call);
    shared->call = nullptr;
    lock.unlock();
    std::exception_ptr error;
    try {
      call();
    } catch (...) {
      error = std::current_exception();
    }
    // What the call captured goes here, on this thread, before the caller
    // hears that it returned.
    call = nullptr;
    lock.lock();
    shared->error = error;
    shared->running = false;
    shared->changed.notify_all();
  }
}

// Runs on a thread of its own. What `cancel` captured goes before the
// runner hears that it returned, so a cancel reported as returned holds
// nothing of the call any more.
void CancelThenReport(const std::shared_ptr<BoundedCallRunner::Shared>& shared, std::function<void()> cancel) {
  try {
    cancel();
  } catch (...) {
    // A cancel that fails leaves the call to its limit.
  }
  cancel = nullptr;
  const std::lock_guard lock(shared->mutex);
  shared->cancelling = false;
  shared->changed.notify_all();
}

}  // namespace

BoundedCallRunner::BoundedCallRunner() = default;

BoundedCallRunner::~BoundedCallRunner() {
  if (!shared) return;
  {
    const std::lock_guard lock(shared->mutex);
    // A busy thread holds `shared` and goes on alone until its call returns
    // or the process ends.
    if (shared->running) return;
    shared->error = nullptr;
  }
  IdleWorkers& idle = Idle();
  const std::lock_guard lock(idle.mutex);
  idle.parked.push_back(std::move(shared));
}

bool BoundedCallRunner::ThreadsLeftRunning() { return threadsLeftRunning.load(); }

bool BoundedCallRunner::Busy() const {
  if (!shared) return false;
  const std::lock_guard lock(shared->mutex);
  return shared->running;
}

CallReport BoundedCallRunner::Run(long seconds, std::function<void()> call, std::function<void()> cancel) {
  if (seconds <= 0) {
    try {
      call();
    } catch (...) {
      return {CallEnd::kInTime, std::current_exception()};
    }
    return {};
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  if (!shared) {
    IdleWorkers& idle = Idle();
    const std::lock_guard lock(idle.mutex);
    if (!idle.parked.empty()) {
      shared = std::move(idle.parked.back());
      idle.parked.pop_back();
    }
  }
  std::unique_lock<std::mutex> lock;
  if (shared) {
    lock = std::unique_lock(shared->mutex);
    shared->call = std::move(call);
    shared->running = true;
    shared->error = nullptr;
    shared->changed.notify_all();
  } else {
    // A new thread starts with the call already handed over.
    auto fresh = std::make_shared<Shared>();
    fresh->call = std::move(call);
    fresh->running = true;
    lock = std::unique_lock(fresh->mutex);
    try {
      std::thread(ServeCalls, fresh).detach();
    } catch (const std::system_error&) {
      // Without a thread of its own the call can only run here, unguarded:
      // the drivers' own time-outs still apply.
      lock.unlock();
      return Run(0, std::move(fresh->call), std::move(cancel));
    }
    shared = std::move(fresh);
  }
  const auto returned = [&] { return !shared->running; };
  if (shared->changed.wait_until(lock, limit, returned)) return {CallEnd::kInTime, shared->error};
  if (shared->changed.wait_until(lock, limit + kCancelDelay, returned)) return {CallEnd::kLate, shared->error};
  const auto givenUp = limit + kCancelDelay + kGracePeriod;
  std::thread canceller;
  shared->cancelling = true;
  try {
    canceller = std::thread(CancelThenReport, shared, std::move(cancel));
  } catch (const std::system_error&) {
    // Not cancelled: the wait below still ends.
    shared->cancelling = false;
  }
  const bool callReturned = shared->changed.wait_until(lock, givenUp, returned);
  const bool cancelReturned = shared->changed.wait_until(lock, givenUp, [&] { return !shared->cancelling; });
  const CallReport report = callReturned ? CallReport{CallEnd::kLate, shared->error} : CallReport{CallEnd::kAbandoned, nullptr};
  lock.unlock();
  if (!callReturned || !cancelReturned) threadsLeftRunning = true;
  if (canceller.joinable()) {
    // A cancel that has returned is only leaving its thread.
    if (cancelReturned) {
      canceller.join();
    } else {
      canceller.detach();
    }
  }
  return report;
}

}  // namespace vardocket::odbc
