// The local time of the machine, broken down, with its distance from UTC at
// that moment (summer time included), for time stamps a person reads.
#pragma once

#include <chrono>

namespace vardocket {

struct LocalTimeParts {
  int year = 1970;
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int offsetMinutes = 0;  // local time minus UTC
};

// `moment` in the machine's time zone; UTC when the zone cannot be found out.
LocalTimeParts BreakDownLocalTime(std::chrono::system_clock::time_point moment);

}  // namespace vardocket
