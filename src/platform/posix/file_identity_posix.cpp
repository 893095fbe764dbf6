#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vardocket {
namespace {

FileFacts FactsOf(const struct stat& info) {
  return {S_ISREG(info.st_mode), FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                              static_cast<std::uint64_t>(info.st_ino)}};
}

}  // namespace

std::optional<FileFacts> LookAtFile(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return std::nullopt;
  return FactsOf(info);
}

std::optional<FileFacts> LookAtStandardStream(StandardStream stream) {
  const int descriptor = stream == StandardStream::kInput    ? STDIN_FILENO
                         : stream == StandardStream::kOutput ? STDOUT_FILENO
                                                             : STDERR_FILENO;
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return std::nullopt;
  return FactsOf(info);
}

}  // namespace vardocket
