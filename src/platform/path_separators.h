// The characters that separate the folders of a path on this system, so that
// a file name is told apart from the folders before it ('/' on Linux; '\' and
// '/' on Windows).
#pragma once

#include <string_view>

namespace vardocket {

std::string_view PathSeparators();

// True when `path` does not depend on a working folder's path: it starts at
// the root ('/'; on Windows also '\', or a drive letter and ':').
bool IsRootedPath(std::string_view path);

}  // namespace vardocket
