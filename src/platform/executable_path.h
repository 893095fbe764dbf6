// The full path of the running program's own executable, symbolic links
// resolved, so that the settings file is found beside the real binary even
// when the tool is started through a link or from another working directory.
#pragma once

#include <string>

namespace vardocket {

// Returns the path, or an empty text when the system cannot tell it.
std::string GetExecutablePath();

}  // namespace vardocket
