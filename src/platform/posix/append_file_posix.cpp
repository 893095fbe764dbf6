#include "platform/append_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/saved_errno.h"

namespace vardocket {

bool AppendToFile(const std::string& path, std::string_view bytes) {
  const SavedErrno savedErrno;
  if (path.empty()) return false;
  // A file over the process's size limit would otherwise end the process
  // with SIGXFSZ in the middle of a call; ignored, the write fails with EFBIG.
  signal(SIGXFSZ, SIG_IGN);
  // O_NONBLOCK: a FIFO without a reader fails at once instead of holding the
  // call; on a regular file it changes nothing. The mode is narrowed by the
  // caller's umask, as for any file a program creates.
  const int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (file < 0) return false;
  // One write, never a second for a rest: with O_APPEND the system places
  // each write whole at the end, while a rest written later could land after
  // another caller's record. A record cut short (a full disk) stays cut.
  ssize_t written = 0;
  do {
    written = write(file, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  close(file);
  return written >= 0 && static_cast<std::size_t>(written) == bytes.size();
}

}  // namespace vardocket
