// Connection strings may be stored in the settings file in an encoded form,
// marked by the prefix "QXENC", so that a password is not readable at a glance.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vardocket {

inline constexpr std::string_view kEncodedConnectionPrefix = "QXENC";

// Each character of the encoded body is shifted up by its position (from 0)
// modulo this cycle; decoding shifts it back.
inline constexpr std::size_t kEncodingShiftCycle = 50;

// The plain connection string; a text without the prefix comes back unchanged.
std::string DecodeConnectionString(const std::string& text);

// The value 0 to 15 of `c` as a hexadecimal digit; any other character gives 0.
int HexDigitValue(char c);

}  // namespace vardocket
