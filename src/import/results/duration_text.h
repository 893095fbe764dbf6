// Durations as people read them on a clock: "0:07", "12:34", "1:02:03".
#pragma once

#include <chrono>
#include <string>

namespace vardocket {

// Whole seconds (rounded down) as m:ss, or h:mm:ss from one hour on.
std::string FormatClockDuration(std::chrono::steady_clock::duration duration);

}  // namespace vardocket
