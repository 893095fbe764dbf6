#include "platform/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/saved_errno.h"

namespace vardocket {
namespace {

bool IsOpen(int descriptor) { return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

void PrepareStandardStreams() {
  const SavedErrno savedErrno;
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (IsOpen(descriptor)) continue;
    // open() takes the lowest free number, which is this one: those below
    // are open by now.
    const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
  // Without this, the first message written to a pipe whose reader has gone
  // would end the process with SIGPIPE, in the middle of a registration.
  // Programs the tool starts get the default action back (see the dialog).
  signal(SIGPIPE, SIG_IGN);
}

bool WriteStandardOutput(std::string_view text) {
  const SavedErrno savedErrno;
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A caller's non-blocking pipe that is full: wait until it takes more.
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return false;
  }
  return true;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// POSIX streams have no text mode: bytes always pass unchanged.
bool SwitchStandardInputToBinary() { return true; }

}  // namespace vardocket
