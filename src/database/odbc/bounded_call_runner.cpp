#include "database/odbc/bounded_call_runner.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vardocket::odbc {

struct BoundedCallRunner::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> call;  // set while a call waits for the thread
  bool running = false;        // from handing over until the call has returned
  bool stop = false;
  bool cancelling = false;     // from starting the cancel until it has returned
  std::exception_ptr error;
};

namespace {

std::atomic<bool> threadsLeftRunning{false};

void ServeCalls(const std::shared_ptr<BoundedCallRunner::Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->stop || shared->call; });
    if (!shared->call) return;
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

BoundedCallRunner::BoundedCallRunner() : shared(std::make_shared<Shared>()) {}

BoundedCallRunner::~BoundedCallRunner() {
  bool busy = false;
  {
    const std::lock_guard lock(shared->mutex);
    shared->stop = true;
    busy = shared->running;
    shared->changed.notify_all();
  }
  if (!worker.joinable()) return;
  // An idle thread is waited for: a thread still ending while the process
  // ends races the libraries' own clean-up at exit (the drivers' TLS
  // library frees its per-thread state then, and crashed doing so). A busy
  // one holds `shared` and goes on alone until its call returns or the
  // process ends.
  if (busy) {
    worker.detach();
  } else {
    worker.join();
  }
}

bool BoundedCallRunner::ThreadsLeftRunning() { return threadsLeftRunning.load(); }

bool BoundedCallRunner::Busy() const {
  const std::lock_guard lock(shared->mutex);
  return shared->running;
}

CallReport BoundedCallRunner::Run(long seconds, std::function<void()> call, std::function<void()> cancel) {
  if (seconds <= 0) {
    try {
      call();
    } catch (...) {
      return {CallEnd::InTime, std::current_exception()};
    }
    return {};
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::unique_lock lock(shared->mutex);
  if (!worker.joinable()) {
    try {
      worker = std::thread(ServeCalls, shared);
    } catch (const std::system_error&) {
      // Without a thread of its own the call can only run here, unguarded:
      // the drivers' own time-outs still apply.
      lock.unlock();
      return Run(0, std::move(call), std::move(cancel));
    }
  }
  shared->call = std::move(call);
  shared->running = true;
  shared->error = nullptr;
  shared->changed.notify_all();
  const auto returned = [&] { return !shared->running; };
  if (shared->changed.wait_until(lock, limit, returned)) return {CallEnd::InTime, shared->error};
  if (shared->changed.wait_until(lock, limit + kCancelDelay, returned)) return {CallEnd::Late, shared->error};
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
  const CallReport report = callReturned ? CallReport{CallEnd::Late, shared->error} : CallReport{CallEnd::Abandoned, nullptr};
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
