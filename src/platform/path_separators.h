// The characters that separate the folders of a path on this system, so that
// a file name is told apart from the folders before it ('/' on Linux; '\' and
// '/' on Windows).
#pragma once

#include <string_view>

namespace vardocket {

std::string_view PathSeparators();

}  // namespace vardocket
