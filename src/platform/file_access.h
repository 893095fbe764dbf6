// Whether a file may be written where it lies: a database file on a
// read-only mount, or one the process may only read, opens all the same and
// refuses every change afterwards.
#pragma once

#include <string>

namespace vardocket {

// True when this process may change the file at `path` (in the narrow code
// page) and create files beside it, as a database writing its journal does.
bool MayWriteFileAndFolder(const std::string& path);

}  // namespace vardocket
