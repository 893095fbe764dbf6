/*
 * Reads ConnectionTimeout and CommandTimeout from [General] and parses them with a reader that
 * never wraps. A missing, digitless or negative value gives the default, and an oversized one
 * gives the cap.
 */
#include "configured_database/timeout_settings.h"

#include <string>

#include "platform/ascii_text.h"
#include "settings/settings.h"

namespace vardocket {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is at least every base (2, 8, 10, 16), so the loop below stops at any character that is not
  // a digit.
  return 99;  // a digit in no base
}

long ReadTimeoutSetting(const char* key, long defaultSeconds) {
  return InterpretTimeoutSetting(ReadSettingString("General", key, ""), defaultSeconds);
}

}  // namespace

long InterpretTimeoutSetting(std::string_view value, long defaultSeconds) {
  std::size_t pos = 0;
  while (pos < value.size() && IsBlank(value[pos])) ++pos;
  bool negative = false;
  if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) {
    negative = value[pos] == '-';
    ++pos;
  }
  int base = 10;
  bool digits = false;
  // A prefix needs a character after the 0, so "0" alone stays decimal.
  if (pos + 1 < value.size() && value[pos] == '0') {
    switch (value[pos + 1]) {
      case 'x': base = 16; break;
      case 'o': base = 8; break;
      case 'b': base = 2; break;
      default: break;
    }
    if (base != 10) {
      // The prefix's own 0 is a digit: "0x" alone reads as 0.
      digits = true;
      pos += 2;
    }
  }
  // Counted up to just past the cap, so no value, however long, overflows.
  long seconds = 0;
  for (; pos < value.size(); ++pos) {
    const int digit = DigitValue(value[pos]);
    if (digit >= base) break;
    digits = true;
    // Growth stops once the value passes the cap, so it cannot overflow. "4294967296" stops at
    // 4294967, which is above 2147483, and ends as the cap.
    if (seconds <= ado::kMaxTimeoutSeconds) seconds = seconds * base + digit;
  }
  // "-0" is taken as 0, while "-5", "abc" and "" give the default.
  if (!digits || (negative && seconds != 0)) return defaultSeconds;
  return seconds > ado::kMaxTimeoutSeconds ? ado::kMaxTimeoutSeconds : seconds;
}

void ApplyTimeoutSettings(CADODatabase& database) {
  database.SetConnectionTimeout(ReadTimeoutSetting("ConnectionTimeout", ado::kDefaultConnectionTimeout));
  database.SetCommandTimeout(ReadTimeoutSetting("CommandTimeout", ado::kDefaultCommandTimeout));
}

}  // namespace vardocket
