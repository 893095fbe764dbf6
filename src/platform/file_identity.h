// Which file a path or a standard stream leads to, so that files are compared
// themselves rather than by their names: two paths through links, "./", ".."
// or hard links lead to the same file exactly when their identities match
// (the device and inode on POSIX; the volume serial number and file index
// on Windows).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace vardocket {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileFacts {
  // A regular file: not a folder, device, terminal, pipe or FIFO.
  bool regular = false;
  // Set whenever the system names the file uniquely (always on POSIX).
  std::optional<FileIdentity> identity;
};

// What lies at `path`, links followed, or no value when nothing is there (or
// it cannot be looked at). Never opens anything that could block or act: a
// FIFO, a device. `path` is in the narrow code page.
std::optional<FileFacts> LookAtFile(const std::string& path);

enum class StandardStream { kInput, kOutput, kError };

// What the process's standard stream is connected to, or no value when it is
// closed.
std::optional<FileFacts> LookAtStandardStream(StandardStream stream);

// True when both are known and are one file.
bool IsSameFile(const std::optional<FileFacts>& first, const std::optional<FileFacts>& second);

}  // namespace vardocket
