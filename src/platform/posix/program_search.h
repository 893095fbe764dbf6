// Finds a program the way a shell finds a command given by a bare name.
// Shared by the dialog (which runs one) and the executable path (which finds
// the tool itself when the system cannot tell it). POSIX only.
#pragma once

#include <string>

namespace vardocket {

// The search path used when PATH is not set at all.
inline constexpr char kDefaultProgramSearchPath[] = "/usr/local/bin:/usr/bin:/bin";

// The path of the first executable regular file named `name` in the folders
// of `searchPath` (':'-separated; an empty entry is the working directory,
// as in a shell), or an empty text. A null `searchPath` means the default.
// The path is the folder joined with the name, relative when the folder is.
std::string FindProgramOnPath(const std::string& name, const char* searchPath);

}  // namespace vardocket
