/*
 * Checks that BreakDownLocalTime splits a system_clock moment into local date, clock time,
 * milliseconds and the UTC offset in minutes, under the zone that TZ names. ScopedTimeZone
 * switches TZ for one case and then puts back the previous value, or removes TZ if there was none.
 * Utc builds each moment from UTC fields, so the inputs do not depend on the zone under test.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vardocket {
namespace {

// Sets TZ for the test and restores it afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // getenv gives null when TZ is unset, so saved stays empty and the destructor unsets TZ
    // instead of setting it to some value.
    if (const char* old = std::getenv("TZ")) saved = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library read TZ again; without it, the conversions could keep using the
    // zone that was loaded earlier.
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved) {
      setenv("TZ", saved->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved;
};

// timegm reads the fields as UTC whatever TZ says. tm_year counts from 1900 and tm_mon from 0, so
// 2024-05-02 becomes tm_year 124, tm_mon 4. Milliseconds are added afterwards because time_t holds
// whole seconds.
std::chrono::system_clock::time_point Utc(int year, int month, int day, int hour, int minute, int second,
                                          int millisecond) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return std::chrono::system_clock::from_time_t(timegm(&parts)) + std::chrono::milliseconds(millisecond);
}

// The zone's rules at the moment given, summer time included.
TEST(BreakDownLocalTime, LocalTimeAndOffsetOfTheZoneAtThatMoment) {
  // A POSIX TZ string gives the offset west of UTC, so CET-1 is one hour east, and its CEST rule
  // puts May at +120: 12:03:22 UTC reads 14:03:22. Other rows cross midnight and a year end, and
  // IST-5:30 rolls a leap day into March 1.
  const struct {
    const char* zone;
    std::chrono::system_clock::time_point moment;
    LocalTimeParts expected;
  } cases[] = {
      {"UTC0", Utc(2024, 5, 2, 12, 3, 22, 517), {2024, 5, 2, 12, 3, 22, 517, 0}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 5, 2, 12, 3, 22, 517), {2024, 5, 2, 14, 3, 22, 517, 120}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 1, 15, 23, 30, 0, 1), {2024, 1, 16, 0, 30, 0, 1, 60}},
      {"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 1, 1, 3, 0, 0, 0), {2023, 12, 31, 22, 0, 0, 0, -300}},
      {"EST5EDT,M3.2.0,M11.1.0", Utc(2024, 7, 1, 3, 0, 0, 999), {2024, 6, 30, 23, 0, 0, 999, -240}},
      {"IST-5:30", Utc(2024, 2, 29, 20, 0, 0, 0), {2024, 3, 1, 1, 30, 0, 0, 330}},
  };
  for (const auto& c : cases) {
    // Made inside the loop, so each case sets its own zone and the destructor restores TZ before
    // the next case.
    ScopedTimeZone zone(c.zone);
    const LocalTimeParts parts = BreakDownLocalTime(c.moment);
    const LocalTimeParts& e = c.expected;
    EXPECT_EQ(parts.year, e.year) << c.zone;
    EXPECT_EQ(parts.month, e.month) << c.zone;
    EXPECT_EQ(parts.day, e.day) << c.zone;
    EXPECT_EQ(parts.hour, e.hour) << c.zone;
    EXPECT_EQ(parts.minute, e.minute) << c.zone;
    EXPECT_EQ(parts.second, e.second) << c.zone;
    EXPECT_EQ(parts.millisecond, e.millisecond) << c.zone;
    EXPECT_EQ(parts.offsetMinutes, e.offsetMinutes) << c.zone;
  }
}

}  // namespace
}  // namespace vardocket
