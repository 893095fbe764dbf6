// The mutex of the tool's threads, with what clang needs to check its use
// (platform/thread_annotations.h): Mutex is std::mutex as a capability,
// MutexLock holds one for a scope (and may let go and take it again inside
// it), ConditionVariable waits on one. A field that a Mutex guards says so
// with GUARDED_BY, and a build with -Wthread-safety refuses any access
// without it held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace vardocket {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex.lock(); }
  void Unlock() RELEASE() { mutex.unlock(); }

 private:
  friend class ConditionVariable;
  std::mutex mutex;
};

// Holds `mutex` from construction to destruction, except between an
// Unlock() and the Lock() that follows it.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex(mutex) { mutex.Lock(); }
  ~MutexLock() RELEASE() {
    if (held) mutex.Unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // REQUIRES: held (each Unlock() follows the construction or a Lock()).
  void Unlock() RELEASE() {
    held = false;
    mutex.Unlock();
  }
  // REQUIRES: not held (after an Unlock()).
  void Lock() ACQUIRE() {
    mutex.Lock();
    held = true;
  }

 private:
  Mutex& mutex;
  bool held = true;
};

// Waits for a change that another thread makes under a Mutex. As with
// std::condition_variable a wait may end without a notification, so a caller
// waits in a loop that tests what it waits for; the loop stays in the
// caller's own code, where clang checks the fields it reads.
class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Lets go of `mutex` while waiting and holds it again on return.
  void Wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex, std::adopt_lock);
    changed.wait(lock);
    lock.release();
  }

  // As Wait, and ends at `deadline` too; false when it ended so.
  bool WaitUntil(Mutex& mutex, std::chrono::steady_clock::time_point deadline) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex, std::adopt_lock);
    const bool notified = changed.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return notified;
  }

  void NotifyAll() { changed.notify_all(); }

 private:
  std::condition_variable changed;
};

}  // namespace vardocket
