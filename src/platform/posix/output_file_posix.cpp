#include "platform/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/portable/temporary_name.h"

namespace vardocket {
namespace {

std::string SystemText(int error) { return std::generic_category().message(error); }

// `path` with the links in it resolved, when it leads to an existing file;
// otherwise as given (a new file is made where it names).
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// The folder part of `path` ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a symbolic link on the way to `path` must not be followed, or empty.
// In a folder that everyone may write and whose sticky bit is set (/tmp),
// another user may plant a link to a file of the caller's; the kernel's
// protected_symlinks rule follows a link there only for the link's owner
// or when the folder's owner owns it, and so does the report.
std::string PlantedLinkOnTheWay(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
    const std::string folder = FolderOf(path);
    struct stat shared {};
    if (stat(folder.c_str(), &shared) == 0 && (shared.st_mode & S_ISVTX) != 0 && (shared.st_mode & S_IWOTH) != 0 &&
        link.st_uid != geteuid() && link.st_uid != shared.st_uid) {
      return path + " is a symbolic link that another user (uid " + std::to_string(link.st_uid) +
             ") made in the shared folder " + folder +
             " (everyone may write there, sticky bit set); it is not followed";
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return {};
    const std::string next(target, static_cast<std::size_t>(length));
    path = !next.empty() && next.front() == '/' ? next : folder + "/" + next;
  }
  return {};
}

}  // namespace

struct OutputFile::State {
  int descriptor = -1;
  bool ownsDescriptor = false;
  std::string target;     // where Commit puts the temporary file
  std::string temporary;  // empty when written directly
  bool committed = false;
  std::string error;

  void Fail(int code) {
    if (error.empty()) error = SystemText(code);
  }
};

OutputFile::OutputFile(const std::string& path) : state(std::make_unique<State>()) {
  if (std::string planted = PlantedLinkOnTheWay(path); !planted.empty()) {
    state->error = std::move(planted);
    return;
  }
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    // No O_TRUNC: a device or a FIFO has nothing to cut, and the open must
    // not act on anything else. A FIFO's open waits for its reader, as any
    // program's would.
    state->descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (state->descriptor < 0) state->Fail(errno);
    state->ownsDescriptor = true;
    return;
  }
  state->target = ResolvedPath(path);
  for (int attempt = 0; attempt < 100 && state->descriptor < 0; ++attempt) {
    const std::string temporary = state->target + TemporaryFileSuffix();
    state->descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (state->descriptor >= 0) {
      state->temporary = temporary;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (state->descriptor < 0) {
    state->Fail(errno);
    return;
  }
  state->ownsDescriptor = true;
  if (exists) fchmod(state->descriptor, existing.st_mode & 07777);
}

OutputFile::OutputFile(StandardStream stream) : state(std::make_unique<State>()) {
  state->descriptor = stream == StandardStream::kError ? STDERR_FILENO : STDOUT_FILENO;
}

OutputFile::~OutputFile() {
  if (state->ownsDescriptor && state->descriptor >= 0) close(state->descriptor);
  if (!state->temporary.empty() && !state->committed) unlink(state->temporary.c_str());
}

bool OutputFile::IsOpen() const { return state->descriptor >= 0; }

bool OutputFile::Write(std::string_view bytes) {
  if (state->descriptor < 0 || !state->error.empty()) return false;
  while (!bytes.empty()) {
    const ssize_t written = write(state->descriptor, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking pipe or terminal that is full: wait until it takes more.
      pollfd ready{state->descriptor, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    state->Fail(written < 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool OutputFile::Commit() {
  if (state->descriptor < 0 || !state->error.empty()) return false;
  if (state->temporary.empty()) return true;
  // On the disk before the name: a crash right after the rename must not
  // leave an empty file in place of the old one.
  if (fsync(state->descriptor) != 0 && errno != EINVAL) state->Fail(errno);
  // A file system may report a failed write only now (NFS).
  const int closed = close(state->descriptor);
  state->descriptor = -1;
  if (closed != 0 && errno != EINTR) state->Fail(errno);
  if (state->error.empty() && rename(state->temporary.c_str(), state->target.c_str()) != 0) state->Fail(errno);
  state->committed = state->error.empty();
  return state->committed;
}

const std::string& OutputFile::Error() const { return state->error; }

bool OutputFile::IsTemporary() const { return !state->temporary.empty() && !state->committed; }

}  // namespace vardocket
