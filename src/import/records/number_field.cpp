/*
 * One scan serves all three tests. ScanNumber passes white space, one sign, digits and white
 * space, and notes whether digits came, whether only white space followed, and whether the
 * magnitude fits the signed 32-bit range for its sign.
 */
#include "import/records/number_field.h"

#include "platform/ascii_text.h"
#include "platform/decimal_conversion.h"

namespace vardocket {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct NumberScan {
  bool hasDigits = false;
  bool onlyTrailingSpace = false;
  bool inRange = false;
};

NumberScan ScanNumber(std::string_view text) {
  NumberScan scan;
  std::size_t pos = 0;
  while (pos < text.size() && IsAsciiWhiteSpace(text[pos])) ++pos;
  const bool negative = SkipSign(text, pos);
  // 2^31 + 1 is past every 32-bit value of either sign; growth stops there.
  constexpr std::int64_t kPastAnyValue = (std::int64_t{1} << 31) + 1;
  std::int64_t magnitude = 0;
  const std::size_t digitsStart = pos;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    // Growth stops past the bound, so no digit count overflows: "99999999999" stops at 9999999999,
    // which is out of range.
    if (magnitude < kPastAnyValue) magnitude = magnitude * 10 + (text[pos] - '0');
  }
  scan.hasDigits = pos > digitsStart;
  while (pos < text.size() && IsAsciiWhiteSpace(text[pos])) ++pos;
  scan.onlyTrailingSpace = pos == text.size();
  // A negative value may reach 2^31, a positive one only 2^31 - 1, so -2147483648 passes and
  // 2147483648 does not.
  scan.inRange = magnitude <= (negative ? (std::int64_t{1} << 31) : (std::int64_t{1} << 31) - 1);
  return scan;
}

}  // namespace

bool StartsWithDecimalNumber(std::string_view text) { return ScanNumber(text).hasDigits; }

std::optional<std::int32_t> ReadNumberField(std::string_view text) {
  const NumberScan scan = ScanNumber(text);
  if (!scan.hasDigits || !scan.onlyTrailingSpace || !scan.inRange) return std::nullopt;
  return ConvertDecimal(text);
}

const char* DescribeNumberFieldRefusal(std::string_view text) {
  const NumberScan scan = ScanNumber(text);
  if (scan.hasDigits && scan.onlyTrailingSpace && !scan.inRange) return "is out of range";
  return "is not a number";
}

}  // namespace vardocket
