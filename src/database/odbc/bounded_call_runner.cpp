#include "database/odbc/bounded_call_runner.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mutex.h"

namespace vardocket::odbc {

using Clock = std::chrono::steady_clock;

// One worker thread and what it shares with the runner that uses it: the
// runner, the worker thread and a cancel's thread all read and change the
// guarded fields.
struct BoundedCallRunner::Shared {
  Mutex mutex;
  // Notified, under `mutex`, whenever one of the guarded fields changes.
  ConditionVariable changed;
  std::function<void()> call GUARDED_BY(mutex);  // set while a call waits for the thread
  bool running GUARDED_BY(mutex) = false;        // from handing over until the call has returned
  bool cancelling GUARDED_BY(mutex) = false;     // from starting the cancel until it has returned
  std::exception_ptr error GUARDED_BY(mutex);
};

namespace {

using Shared = BoundedCallRunner::Shared;

std::atomic<bool> threadsLeftRunning{false};

// Worker threads whose runner went while they were idle, waiting for the next
// runner. A thread is never ended: one that ends while the process ends races
// the libraries' own clean-up at exit (the drivers' TLS library frees its
// per-thread state then, and crashed doing so), and waiting for it to end
// would cost every call a thread switch more. So an idle thread waits here,
// holding nothing of any call, until another runner needs one or the process
// ends. The list is never destroyed, as its threads never end.
struct IdleWorkers {
  // Any runner of the process may take a thread or leave one.
  Mutex mutex;
  std::vector<std::shared_ptr<Shared>> parked GUARDED_BY(mutex);
};

IdleWorkers& Idle() {
  static IdleWorkers* const idle = new IdleWorkers;
  return *idle;
}

// A thread that an earlier runner left idle, or null when there is none.
std::shared_ptr<Shared> TakeIdleWorker() {
  IdleWorkers& idle = Idle();
  const MutexLock lock(idle.mutex);
  if (idle.parked.empty()) return nullptr;
  std::shared_ptr<Shared> worker = std::move(idle.parked.back());
  idle.parked.pop_back();
  return worker;
}

void ParkIdleWorker(std::shared_ptr<Shared> worker) {
  IdleWorkers& idle = Idle();
  const MutexLock lock(idle.mutex);
  idle.parked.push_back(std::move(worker));
}

// Runs `call` on this thread; what it threw, if anything.
std::exception_ptr RunCatching(const std::function<void()>& call) {
  try {
    call();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

void ServeCalls(const std::shared_ptr<Shared>& worker) {
  Shared& shared = *worker;
  MutexLock lock(shared.mutex);
  for (;;) {
    while (!shared.call) shared.changed.Wait(shared.mutex);
    std::function<void()> call = std::move(shared.call);
    shared.call = nullptr;
    lock.Unlock();
    const std::exception_ptr error = RunCatching(call);
    // What the call captured goes here, on this thread, before the caller
    // hears that it returned.
    call = nullptr;
    lock.Lock();
    shared.error = error;
    shared.running = false;
    shared.changed.NotifyAll();
  }
}

void HandOver(Shared& shared, std::function<void()> call) EXCLUDES(shared.mutex) {
  const MutexLock lock(shared.mutex);
  shared.call = std::move(call);
  shared.running = true;
  shared.error = nullptr;
  shared.changed.NotifyAll();
}

// A new worker thread, started with `call` already handed over; null, with
// `call` given back, when the system refuses to start a thread.
std::shared_ptr<Shared> StartWorker(std::function<void()>& call) {
  auto fresh = std::make_shared<Shared>();
  HandOver(*fresh, std::move(call));
  try {
    std::thread(ServeCalls, fresh).detach();
  } catch (const std::system_error&) {
    const MutexLock lock(fresh->mutex);
    call = std::move(fresh->call);
    return nullptr;
  }
  return fresh;
}

// Waits until the call has returned, or until `deadline`; true when it returned.
bool WaitForReturn(Shared& shared, Clock::time_point deadline) REQUIRES(shared.mutex) {
  while (shared.running) {
    if (!shared.changed.WaitUntil(shared.mutex, deadline)) return !shared.running;
  }
  return true;
}

// Waits until the cancel has returned, or until `deadline`; true when it returned.
bool WaitForCancel(Shared& shared, Clock::time_point deadline) REQUIRES(shared.mutex) {
  while (shared.cancelling) {
    if (!shared.changed.WaitUntil(shared.mutex, deadline)) return !shared.cancelling;
  }
  return true;
}

// Runs on a thread of its own. What `cancel` captured goes before the
// runner hears that it returned, so a cancel reported as returned holds
// nothing of the call any more.
void CancelThenReport(const std::shared_ptr<Shared>& worker, std::function<void()> cancel) {
  // A cancel that fails leaves the call to its limit.
  RunCatching(cancel);
  cancel = nullptr;
  Shared& shared = *worker;
  const MutexLock lock(shared.mutex);
  shared.cancelling = false;
  shared.changed.NotifyAll();
}

// Starts `cancel` on a thread of its own; no thread when the system refuses
// one, and the wait for the call still ends.
std::thread StartCancel(const std::shared_ptr<Shared>& worker, std::function<void()> cancel)
    REQUIRES(worker->mutex) {
  worker->cancelling = true;
  try {
    return std::thread(CancelThenReport, worker, std::move(cancel));
  } catch (const std::system_error&) {
    worker->cancelling = false;
  }
  return {};
}

// The caller's side of a call handed over to `worker`: waits until the call
// returns, cancelling it kCancelDelay after `limit`, and gives it up
// kGracePeriod after that.
CallReport AwaitCall(const std::shared_ptr<Shared>& worker, Clock::time_point limit, std::function<void()> cancel) {
  MutexLock lock(worker->mutex);
  if (WaitForReturn(*worker, limit)) return {CallEnd::kInTime, worker->error};
  if (WaitForReturn(*worker, limit + kCancelDelay)) return {CallEnd::kLate, worker->error};
  const auto givenUp = limit + kCancelDelay + kGracePeriod;
  std::thread canceller = StartCancel(worker, std::move(cancel));
  const bool callReturned = WaitForReturn(*worker, givenUp);
  const bool cancelReturned = WaitForCancel(*worker, givenUp);
  const CallReport report =
      callReturned ? CallReport{CallEnd::kLate, worker->error} : CallReport{CallEnd::kAbandoned, nullptr};
  lock.Unlock();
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

}  // namespace

BoundedCallRunner::BoundedCallRunner() = default;

BoundedCallRunner::~BoundedCallRunner() {
  if (!shared) return;
  {
    const MutexLock lock(shared->mutex);
    // A busy thread holds `shared` and goes on alone until its call returns
    // or the process ends.
    if (shared->running) return;
    shared->error = nullptr;
  }
  ParkIdleWorker(std::move(shared));
}

bool BoundedCallRunner::ThreadsLeftRunning() { return threadsLeftRunning.load(); }

bool BoundedCallRunner::Busy() const {
  if (!shared) return false;
  const MutexLock lock(shared->mutex);
  return shared->running;
}

CallReport BoundedCallRunner::Run(long seconds, std::function<void()> call, std::function<void()> cancel) {
  if (seconds <= 0) return {CallEnd::kInTime, RunCatching(call)};
  const auto limit = Clock::now() + std::chrono::seconds(seconds);
  if (!shared) shared = TakeIdleWorker();
  if (shared) {
    HandOver(*shared, std::move(call));
  } else {
    shared = StartWorker(call);
    // Without a thread of its own the call can only run here, unguarded:
    // the drivers' own time-outs still apply.
    if (!shared) return Run(0, std::move(call), std::move(cancel));
  }
  return AwaitCall(shared, limit, std::move(cancel));
}

}  // namespace vardocket::odbc
