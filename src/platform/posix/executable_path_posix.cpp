#include "platform/executable_path.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix/executable_path_lookup.h"
#include "platform/posix/program_search.h"

namespace vardocket {
namespace {

// The target of `link`, or an empty text. Its length is not known in
// advance, so the buffer grows until the whole path fits.
std::string ReadLink(const std::string& link) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

// `path` absolute, with every link and "." or ".." resolved, or an empty text
// when it does not exist. A path that exists but whose full form is longer
// than the system can name (deep folder trees) is kept as it stands: relative
// to the working directory, which the tool never changes, it still leads there.
std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno == ENAMETOOLONG && access(path.c_str(), F_OK) == 0 ? path : std::string();
  std::string result = resolved;
  std::free(resolved);
  return result;
}

}  // namespace

std::string ResolveInvocationName(const std::string& invocationName, const char* searchPath) {
  if (invocationName.empty()) return {};
  if (invocationName.find('/') != std::string::npos) return RealPath(invocationName);
  const std::string found = FindProgramOnPath(invocationName, searchPath);
  return found.empty() ? std::string() : RealPath(found);
}

std::string FindExecutablePath(const std::string& selfLink, const std::string& invocationName,
                               const char* searchPath) {
  const std::string path = ReadLink(selfLink);
  if (!path.empty()) return path;
  return ResolveInvocationName(invocationName, searchPath);
}

std::string GetExecutablePath(const char* invocationName) {
  return FindExecutablePath("/proc/self/exe", invocationName ? invocationName : "", std::getenv("PATH"));
}

}  // namespace vardocket
