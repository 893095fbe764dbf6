#include "platform/system_error.h"

#include <cerrno>

namespace vardocket {

// errno plays the part of the thread's last error code.
int GetLastSystemError() { return errno; }

}  // namespace vardocket
