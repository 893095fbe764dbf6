/*
 * Starts child programs with fork and execve in two ways. RunProcess feeds standard input and
 * drains standard output and error through pipes in one poll loop, kills the child once an
 * optional deadline passes, then reaps it and returns everything together. RunningProcess instead
 * sends the child's output to files in a fresh temporary folder so it can run unattended; WaitFor
 * polls waitpid and reads the files back, and the destructor kills, reaps and removes the folder.
 * Both build the child's environment with ChildEnvironment from this process's own.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace vardocket::testing {
namespace {

// A map makes a name in options.environment replace the inherited value, and a name both unset and
// set ends up set, because removals come first; the result is sorted by name.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (!equals) continue;
    // Only the first '=' splits an entry, so a value may itself contain '='.
    variables[std::string(static_cast<const char*>(*entry), equals)] = equals + 1;
  }
  for (const std::string& name : options.unsetEnvironment) variables.erase(name);
  for (const auto& [name, value] : options.environment) variables[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

// Owns one file descriptor and closes it when it goes, so that no descriptor
// leaks when a step of RunProcess throws.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd(fd) {}
  ~FileDescriptor() { Close(); }
  // Moving leaves the source at -1, so only one owner ever closes a descriptor.
  FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd; }
  bool IsOpen() const { return fd >= 0; }
  void Close() {
    // The member becomes -1 before close runs, so a second Close does nothing.
    if (fd >= 0) close(std::exchange(fd, -1));
  }

 private:
  int fd = -1;
};

// Both ends of a pipe, closed on exec in this process's other children.
struct Pipe {
  FileDescriptor read;
  FileDescriptor write;
};

Pipe MakePipe() {
  int ends[2];
  // O_CLOEXEC keeps these ends out of any other program this process starts; dup2 in the child
  // makes copies on 0, 1 and 2 without the flag, so those survive execve.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty()) throw std::invalid_argument("RunProcess needs a program");
  // Everything execve needs is built before fork, so the child does no allocation between fork and
  // execve.
  std::vector<std::string> environment = ChildEnvironment(options);
  std::vector<char*> childArgv;
  for (const std::string& argument : argv) childArgv.push_back(const_cast<char*>(argument.c_str()));
  childArgv.push_back(nullptr);
  std::vector<char*> childEnvironment;
  for (std::string& entry : environment) childEnvironment.push_back(entry.data());
  childEnvironment.push_back(nullptr);

  Pipe in = MakePipe();
  Pipe out = MakePipe();
  Pipe err = MakePipe();
  // Timed from just before fork, so elapsed and killAfter include the child's start-up.
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(in.read.Get(), STDIN_FILENO);
    dup2(out.write.Get(), STDOUT_FILENO);
    dup2(err.write.Get(), STDERR_FILENO);
    if (options.standardOutput == StandardOutputEnd::kClosed) close(STDOUT_FILENO);
    if (options.closeStandardInputAndError) {
      close(STDIN_FILENO);
      close(STDERR_FILENO);
    }
    // This process ignores SIGPIPE; the child starts with the default action,
    // as it would from a calling application.
    signal(SIGPIPE, SIG_DFL);
    // The child exits with 126 when it cannot enter the working directory and with 127 when execve
    // returns, which the test sees as exitStatus.
    if (options.workingDirectory && chdir(options.workingDirectory->c_str()) != 0) _exit(126);
    execve(childArgv[0], childArgv.data(), childEnvironment.data());
    _exit(127);
  }
  // The parent must drop the child's ends, or its own write ends would keep the output pipes from
  // reaching end of file and the loop below would never finish.
  in.read.Close();
  out.write.Close();
  err.write.Close();
  // The reading end closes before the child can write anything.
  if (options.standardOutput == StandardOutputEnd::kReaderGone) out.read.Close();

  // A write to a child that has closed its input then fails with EPIPE instead of ending the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  const std::string input = options.standardInput.value_or("");
  std::size_t written = 0;
  // Absent or empty input closes the child's input at once, so it reads end of file.
  if (input.empty()) in.write.Close();
  ProcessResult result;
  bool killed = false;
  // Milliseconds until the child is to be killed, or -1 (no limit, or done).
  const auto untilKill = [&]() -> int {
    if (!options.killAfter || killed) return -1;
    // Example: with killAfter 500 ms and 120 ms gone, poll waits 381 ms; the extra millisecond
    // covers truncation to whole milliseconds, so the deadline has passed when poll returns.
    const auto left = *options.killAfter - (std::chrono::steady_clock::now() - started);
    if (left <= std::chrono::milliseconds(0)) {
      // The kill makes the child's pipes close, so the loop then runs to its end.
      kill(child, SIGKILL);
      killed = true;
      return -1;
    }
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
  };
  FileDescriptor* const streams[2] = {&out.read, &err.read};
  while (out.read.IsOpen() || err.read.IsOpen() || in.write.IsOpen()) {
    // A closed end holds -1, which poll ignores.
    pollfd fds[3] = {{out.read.Get(), POLLIN, 0}, {err.read.Get(), POLLIN, 0}, {in.write.Get(), POLLOUT, 0}};
    // Any poll error other than an interruption abandons the streams and goes straight to reaping.
    if (poll(fds, 3, untilKill()) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR count as well, so a gone writer leads to a read of 0 that closes the
      // stream.
      if (!streams[i]->IsOpen() || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(streams[i]->Get(), buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.standardOutput : result.standardError).append(buffer, n);
      } else {
        streams[i]->Close();
      }
    }
    if (in.write.IsOpen() && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in.write.Get(), input.data() + written, input.size() - written);
      if (n > 0) written += n;
      // A failed or empty write, such as EPIPE from a child that stopped reading, gives up on the
      // rest of the input.
      if (n <= 0 || written == input.size()) in.write.Close();
    }
  }
  int status = 0;
  bool reaped = false;
  // With a limit still running, reaping polls every 10 ms, so untilKill can still kill a child
  // that closed its outputs but keeps running.
  while (options.killAfter && !killed && !reaped) {
    reaped = waitpid(child, &status, WNOHANG) == child;
    if (!reaped && untilKill() >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Otherwise it blocks for the child, retrying only when interrupted.
  while (!reaped && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // After a signal, exitStatus stays -1 and only terminatingSignal is set.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.terminatingSignal = WTERMSIG(status);
  return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty()) throw std::invalid_argument("RunningProcess needs a program");
  // mkdtemp fills in the XXXXXX in place and creates the folder, so each running process gets
  // stdout and stderr files of its own.
  std::string folderTemplate = (std::filesystem::temp_directory_path() / "vardocket-process-XXXXXX").string();
  if (mkdtemp(folderTemplate.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  outputFolder = folderTemplate;
  std::vector<std::string> environment = ChildEnvironment(options);
  std::vector<char*> childArgv;
  for (const std::string& argument : argv) childArgv.push_back(const_cast<char*>(argument.c_str()));
  childArgv.push_back(nullptr);
  std::vector<char*> childEnvironment;
  for (std::string& entry : environment) childEnvironment.push_back(entry.data());
  childEnvironment.push_back(nullptr);
  const std::string outputPath = outputFolder + "/stdout";
  const std::string errorPath = outputFolder + "/stderr";
  started = std::chrono::steady_clock::now();
  pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The files are opened by the child itself after fork; any failure exits with 126 before
    // execve.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The child starts with every signal's default action, as from a shell
    // in the foreground.
    for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask undoes any signals this process blocks, which fork and execve would otherwise
    // pass on.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(childArgv[0], childArgv.data(), childEnvironment.data());
    _exit(127);
  }
}

RunningProcess::~RunningProcess() {
  // pid is -1 once WaitFor has collected the child, so only a child not yet reaped is killed.
  if (pid > 0) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  std::error_code ignored;
  // Errors are ignored so the destructor never throws; the output files go with the folder.
  std::filesystem::remove_all(outputFolder, ignored);
}

void RunningProcess::Signal(int number) const {
  // Does nothing once WaitFor has reaped the child, so a reused process id is never signalled.
  if (pid > 0) kill(pid, number);
}

std::optional<ProcessResult> RunningProcess::WaitFor(std::chrono::milliseconds limit) {
  // A second call returns nullopt, as the result was already given.
  if (pid <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    // EINTR retries; any other waitpid error gives up.
    if (ended < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;  // the destructor kills it
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Marks the child reaped, so Signal, WaitFor and the destructor leave it alone.
  pid = -1;
  ProcessResult result;
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.terminatingSignal = WTERMSIG(status);
  const auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The child has ended, so the files hold everything it wrote.
  result.standardOutput = readAll(outputFolder + "/stdout");
  result.standardError = readAll(outputFolder + "/stderr");
  return result;
}

}  // namespace vardocket::testing
