#include "platform/decimal_conversion.h"

#include <limits>

#include "platform/ascii_text.h"

namespace vardocket {

std::int32_t ConvertDecimal(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsAsciiWhiteSpace(text[pos])) ++pos;
  const bool negative = SkipSign(text, pos);
  // Accumulate the magnitude, stopping growth once it is past any 32-bit value.
  constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  std::int64_t magnitude = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[pos] - '0');
  }
  if (negative) return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min()
                                           : static_cast<std::int32_t>(-magnitude);
  return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(magnitude);
}

}  // namespace vardocket
