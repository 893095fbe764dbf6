#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace vardocket {
namespace {

// kNone, or the console event that came first.
constexpr DWORD kNone = 0xFFFFFFFFu;
std::atomic<DWORD> arrivedEvent{kNone};

// The system calls this on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  DWORD none = kNone;
  const bool first = arrivedEvent.compare_exchange_strong(none, event);
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // A second one goes on to the system's own handler, which ends the
      // process at once.
      return first ? TRUE : FALSE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process when this returns, or five seconds
      // after the event at the latest: the run gets that time to finish its
      // batch and its report, and ends the process itself when done.
      Sleep(4500);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void WatchStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopSignalArrived() { return arrivedEvent.load() != kNone; }

std::string StopSignalName() {
  switch (arrivedEvent.load()) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return "the console closing";
    default:
      return "";
  }
}

void EndByStopSignal() { ExitProcess(STATUS_CONTROL_C_EXIT); }

}  // namespace vardocket
