#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace vardocket {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first stop signal's number, 0 before any; written by the handler, so
// it must be lock-free to be safe there.
std::atomic<int> arrivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void SetAction(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A system call that the signal interrupts in a driver goes on: the batch
  // under way finishes as if nothing had come.
  action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
  sigaction(number, &action, nullptr);
}

extern "C" void OnStopSignal(int number) {
  int none = 0;
  // Only the first one counts; from then on a Ctrl-C ends the process at
  // once (sigaction is safe in a handler).
  if (arrivedSignal.compare_exchange_strong(none, number)) SetAction(SIGINT, SIG_DFL);
}

}  // namespace

void WatchStopSignals() {
  for (const int number : kStopSignals) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    SetAction(number, OnStopSignal);
  }
}

bool StopSignalArrived() { return arrivedSignal.load() != 0; }

std::string StopSignalName() {
  switch (arrivedSignal.load()) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "";
  }
}

void EndByStopSignal() {
  const int number = arrivedSignal.load();
  SetAction(number, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, number);
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
  raise(number);
  // Not reached while the signal's default action ends the process.
  _exit(128 + number);
}

}  // namespace vardocket
