// vardocket-import as a whole: options, settings, connections, the run and
// its summary. main only prepares the process and calls RunImportProgram.
#pragma once

#include <chrono>
#include <string>

namespace vardocket {

// The settings file vardocket-import reads by default: the one of the
// vardocket program beside it ("vardocket.ini", "Vardocket.ini" on
// Windows), given the full path of vardocket-import's own executable.
std::string SiblingToolPath(const std::string& importExecutablePath);

// Returns the exit status (kImportAllDone, kImportSomeFailed, kImportNotStarted).
// After a stop signal (StopSignalArrived) the run has ended cleanly and the
// caller is to end the process by the signal. The summary's time and the
// audit line's ms count from `start`: a wait for the database (another
// process's lock, a slow connection) before the first batch is part of the run.
int RunImportProgram(int argc, const char* const* argv,
                     std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());

}  // namespace vardocket
