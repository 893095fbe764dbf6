#include "platform/file_access.h"

#include <unistd.h>

namespace vardocket {

bool MayWriteFileAndFolder(const std::string& path) {
  if (path.empty() || access(path.c_str(), W_OK) != 0) return false;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // access() also answers EROFS for a read-only mount, whatever the bits say.
  return access(folder.c_str(), W_OK) == 0;
}

}  // namespace vardocket
