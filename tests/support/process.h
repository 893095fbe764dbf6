// Runs a program as a child process and collects what it printed and how it
// ended, for the end-to-end tests.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vardocket::testing {

struct ProcessResult {
  int exitStatus = -1;       // 0..255 when the process exited
  int terminatingSignal = 0; // nonzero when a signal ended it
  std::string standardOutput;
  std::string standardError;
  std::chrono::milliseconds elapsed{0};
};

// What the child's standard output is.
enum class StandardOutputEnd {
  kCaptured,   // a pipe read to its end into ProcessResult::standardOutput
  kReaderGone, // a pipe whose reading end is closed before the child starts:
               // every write fails (EPIPE, or SIGPIPE where not ignored)
  kClosed,     // no descriptor 1 at all, as a shell's `>&-` leaves it
};

struct ProcessOptions {
  // Added to (or, with an empty value... still set to empty in) the inherited environment.
  std::map<std::string, std::string> environment;
  std::vector<std::string> unsetEnvironment;
  std::optional<std::string> standardInput;
  std::optional<std::string> workingDirectory;
  StandardOutputEnd standardOutput = StandardOutputEnd::kCaptured;
  // Starts the child with descriptors 0 and 2 closed as well.
  bool closeStandardInputAndError = false;
  // Ends the child with SIGKILL once it has run this long, so that a test of
  // a call that would hang fails in bounded time (terminatingSignal shows it).
  std::optional<std::chrono::milliseconds> killAfter;
};

// argv[0] is the program's path. Blocks until the process has ended.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// A child process that runs while the test goes on, so that the test can act
// on it meanwhile (send it a signal, stop a server under it). Its standard
// output and standard error go to files of their own, so it never waits on
// a test that is not reading; its standard input is the null device.
// Only `environment` and `unsetEnvironment` of the options apply.
class RunningProcess {
 public:
  RunningProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  // Kills the process (SIGKILL) when it still runs, and waits for it.
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  void Signal(int number) const;
  // Waits until the process ends, at most `limit`; then kills it and
  // returns nothing. The result is given once.
  std::optional<ProcessResult> WaitFor(std::chrono::milliseconds limit);

 private:
  int pid = -1;
  std::string outputFolder;
  std::chrono::steady_clock::time_point started;
};

}  // namespace vardocket::testing
