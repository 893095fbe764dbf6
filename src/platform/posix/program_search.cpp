#include "platform/posix/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace vardocket {

std::string FindProgramOnPath(const std::string& name, const char* searchPath) {
  const std::string_view folders = searchPath ? searchPath : kDefaultProgramSearchPath;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = folders.find(':', start);
    if (end == std::string_view::npos) end = folders.size();
    const std::string folder(end > start ? folders.substr(start, end - start) : ".");
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == folders.size()) return {};
    start = end + 1;
  }
}

}  // namespace vardocket
