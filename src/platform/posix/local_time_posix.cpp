#include "platform/local_time.h"

#include <time.h>

namespace vardocket {

LocalTimeParts BreakDownLocalTime(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(moment.time_since_epoch());
  auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
  if (seconds > sinceEpoch) seconds -= std::chrono::seconds(1);  // before 1970: round down
  const time_t whole = static_cast<time_t>(seconds.count());
  tm broken{};
  long offsetSeconds = 0;
  // localtime_r may skip reading TZ; tzset makes it count.
  tzset();
  if (localtime_r(&whole, &broken) != nullptr) {
    offsetSeconds = broken.tm_gmtoff;
  } else {
    gmtime_r(&whole, &broken);
  }
  LocalTimeParts parts;
  parts.year = broken.tm_year + 1900;
  parts.month = broken.tm_mon + 1;
  parts.day = broken.tm_mday;
  parts.hour = broken.tm_hour;
  parts.minute = broken.tm_min;
  parts.second = broken.tm_sec;
  parts.millisecond = static_cast<int>((sinceEpoch - seconds).count());
  parts.offsetMinutes = static_cast<int>(offsetSeconds / 60);
  return parts;
}

}  // namespace vardocket
