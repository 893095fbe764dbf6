// The steps of finding the executable's path on POSIX systems, apart from the
// process's own environment, so tests can take each path through them.
#pragma once

#include <string>

namespace vardocket {

// The file that the link `selfLink` names (on Linux /proc/self/exe, which the
// kernel keeps pointing at the real executable); when it cannot be read (no
// /proc mounted), ResolveInvocationName(invocationName, searchPath).
std::string FindExecutablePath(const std::string& selfLink, const std::string& invocationName,
                               const char* searchPath);

// The real path of the program a shell would have run for `invocationName`:
// a name holding '/' is a path (relative ones from the working directory), a
// bare name is looked up in `searchPath` like a command (a null `searchPath`
// meaning the default). Links are resolved. An empty text when no such file
// exists: the settings are then missing, never taken from the working
// directory by chance.
std::string ResolveInvocationName(const std::string& invocationName, const char* searchPath);

}  // namespace vardocket
