#include "platform/process_identity.h"

#include <windows.h>

namespace vardocket {

unsigned long CurrentProcessNumber() { return GetCurrentProcessId(); }

}  // namespace vardocket
