#include "platform/system_error.h"

#include <windows.h>

namespace vardocket {

// Shown as a signed number, as the messages have always printed it.
int GetLastSystemError() { return static_cast<int>(GetLastError()); }

}  // namespace vardocket
