#include "platform/profile_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/portable/ini_profile_reader.h"

namespace vardocket {
namespace {

bool IsReadableSize(const struct stat& info) {
  return S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= kMaxProfileFileSize;
}

// Owns one file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
  ~FileDescriptor() {
    if (descriptor >= 0) close(descriptor);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return descriptor; }

 private:
  int descriptor;
};

// The settings file opened for reading, or no descriptor when `path` is no
// regular file within the size limit. The type is checked before opening, so
// no device or FIFO is ever opened (opening one may block or act on the
// device), and again on the open file, which may have been swapped in
// between; O_NONBLOCK keeps even that open from waiting on a FIFO.
int OpenSettingsFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !IsReadableSize(info)) return -1;
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor >= 0 && (fstat(descriptor, &info) != 0 || !IsReadableSize(info))) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// The bytes of the settings file, or no value when it cannot be opened as
// above. A file that grows past the limit while it is read is refused too.
std::optional<std::string> ReadSettingsFile(const std::string& path) {
  const FileDescriptor file(OpenSettingsFile(path));
  if (file.Get() < 0) return std::nullopt;
  std::string contents;
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(file.Get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(count));
    if (contents.size() > kMaxProfileFileSize) return std::nullopt;
  }
}

}  // namespace

bool IsReadableProfileFile(const std::string& path) { return FileDescriptor(OpenSettingsFile(path)).Get() >= 0; }

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path) {
  return ProfileStringIn(ReadSettingsFile(path), section, key, defaultValue);
}

std::uint32_t ReadProfileInt(const std::string& section, const std::string& key,
                             std::int32_t defaultValue, const std::string& path) {
  return ProfileIntIn(ReadSettingsFile(path), section, key, defaultValue);
}

}  // namespace vardocket
