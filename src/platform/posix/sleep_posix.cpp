#include "platform/sleep.h"

#include <cerrno>
#include <ctime>

namespace vardocket {

void SleepMilliseconds(unsigned milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal may cut the sleep short; the pause is still owed in full.
  while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
  }
}

}  // namespace vardocket
