#include "platform/local_time.h"

#include <windows.h>

#include <cstdint>

namespace vardocket {
namespace {

// 100-nanosecond steps from 1601-01-01 (FILETIME) to 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;

std::int64_t FileTimeValue(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

LocalTimeParts BreakDownLocalTime(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const std::int64_t milliseconds = duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  const std::uint64_t ticks = static_cast<std::uint64_t>(kUnixEpochInFileTime + milliseconds * 10000);
  FILETIME utcFileTime{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  LocalTimeParts parts;
  if (!FileTimeToSystemTime(&utcFileTime, &utc)) return parts;
  // The zone's rules for that moment, summer time included.
  FILETIME localFileTime{};
  if (SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) && SystemTimeToFileTime(&local, &localFileTime)) {
    parts.offsetMinutes = static_cast<int>((FileTimeValue(localFileTime) - FileTimeValue(utcFileTime)) / 600000000LL);
  } else {
    local = utc;
  }
  parts.year = local.wYear;
  parts.month = local.wMonth;
  parts.day = local.wDay;
  parts.hour = local.wHour;
  parts.minute = local.wMinute;
  parts.second = local.wSecond;
  parts.millisecond = local.wMilliseconds;
  return parts;
}

}  // namespace vardocket
