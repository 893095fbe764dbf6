// The full path of the running program's own executable, symbolic links
// resolved, so that the settings file is found beside the real binary even
// when the tool is started through a link or from another working directory.
#pragma once

#include <string>

namespace vardocket {

// Returns the path, or an empty text when it cannot be found out.
// `invocationName` is argv[0] (may be null): where the system cannot tell the
// path, it is resolved as the shell that started the tool resolved it.
std::string GetExecutablePath(const char* invocationName);

}  // namespace vardocket
