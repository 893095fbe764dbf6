#include "platform/append_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/saved_errno.h"

namespace vardocket {
namespace {

// The file's lock, waited for 0.2 s at most: a lock that someone else holds
// for long (another program's own use of it) must not hold the call; the
// record then goes without it.
bool LockBriefly(int file) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (flock(file, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    usleep(1000);
  }
  return false;
}

}  // namespace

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
  // another caller's record. Writers take the file's lock around it, so that
  // a record cut short (a full disk, the size limit) can be taken back whole
  // before anyone appends after it: a cut record would glue the next one to
  // itself and end every reader of the records there.
  struct stat facts {};
  const bool regular = fstat(file, &facts) == 0 && S_ISREG(facts.st_mode);
  const bool locked = regular && LockBriefly(file);
  ssize_t written = 0;
  do {
    written = write(file, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  const bool whole = written >= 0 && static_cast<std::size_t>(written) == bytes.size();
  if (!whole && written > 0 && locked) {
    const off_t end = lseek(file, 0, SEEK_CUR);
    if (end >= written && fstat(file, &facts) == 0 && facts.st_size == end) {
      if (ftruncate(file, end - written) != 0) {
        // What cannot be taken back stays; the next record is still whole.
      }
    }
  }
  close(file);  // also lets go of the lock
  return whole;
}

}  // namespace vardocket
