/*
 * Formats a steady-clock duration as whole seconds on a clock face: m:ss below an hour, h:mm:ss
 * from 3600 seconds on.
 */
#include "import/results/duration_text.h"

#include <cstdio>

namespace vardocket {

std::string FormatClockDuration(std::chrono::steady_clock::duration duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  // A negative duration shows as 0:00.
  const long long total = seconds < 0 ? 0 : static_cast<long long>(seconds);
  char text[32];
  if (total >= 3600) {
    // For example, 3723 s gives 1:02:03.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

}  // namespace vardocket
