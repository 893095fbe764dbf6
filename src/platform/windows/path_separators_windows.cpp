#include "platform/path_separators.h"

namespace vardocket {

// The module file name uses '\'; the system accepts '/' as well.
std::string_view PathSeparators() { return "\\/"; }

// "C:log.txt" counts too: it names the drive's current folder, which a folder
// put in front of it could only make wrong.
bool IsRootedPath(std::string_view path) {
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) return true;
  const bool driveLetter = path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return driveLetter && path[1] == ':';
}

}  // namespace vardocket
