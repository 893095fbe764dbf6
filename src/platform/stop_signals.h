// The signals that ask a long run to stop: SIGINT (Ctrl-C), SIGTERM and
// SIGHUP on POSIX; Ctrl-C, Ctrl-Break and the console window closing (or the
// user logging off, the system shutting down) on Windows.
//
// Once they are watched, the first of them only raises a flag, which the run
// reads at its next safe point (between two batches) to finish cleanly; a
// second Ctrl-C ends the process at once, as an unwatched one does. At the
// end, EndByStopSignal ends the process the way the signal itself would have,
// so that its caller sees an interrupted run: POSIX shells show 130 (SIGINT),
// 143 (SIGTERM) and 129 (SIGHUP); on Windows the status is
// STATUS_CONTROL_C_EXIT (0xC000013A, -1073741510 in cmd's %ERRORLEVEL%), that
// of any console program ended by Ctrl-C.
#pragma once

#include <string>

namespace vardocket {

// Starts watching. A signal that the process was started with ignored (as
// nohup does with SIGHUP, or a shell with SIGINT for a job in the background)
// stays ignored. Call once, from the main thread.
void WatchStopSignals();

// True once a stop signal arrived. Safe from any thread.
bool StopSignalArrived();

// How messages name the signal that arrived ("SIGINT", "SIGTERM", "SIGHUP",
// "Ctrl-C", "Ctrl-Break", "the console closing"); empty while none did.
std::string StopSignalName();

// Ends the process as the signal that arrived would have: POSIX gives the
// signal its default action back and raises it again; Windows exits with
// STATUS_CONTROL_C_EXIT. REQUIRES: StopSignalArrived(); everything worth
// keeping is written and closed.
[[noreturn]] void EndByStopSignal();

}  // namespace vardocket
