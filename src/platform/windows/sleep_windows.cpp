#include "platform/sleep.h"

#include <windows.h>

namespace vardocket {

void SleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

}  // namespace vardocket
