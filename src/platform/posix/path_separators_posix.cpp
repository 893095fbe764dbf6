#include "platform/path_separators.h"

namespace vardocket {

std::string_view PathSeparators() { return "/"; }

bool IsRootedPath(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace vardocket
