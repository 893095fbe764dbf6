// Connection strings may be stored in the settings file in an encoded form,
// marked by the prefix "QXENC", so that a password is not readable at a glance.
#pragma once

#include <string>
#include <string_view>

namespace vardocket {

inline constexpr std::string_view kEncodedConnectionPrefix = "QXENC";

// The plain connection string; a text without the prefix comes back unchanged.
std::string DecodeConnectionString(const std::string& text);

// The value 0 to 15 of `c` as a hexadecimal digit; any other character gives 0.
int HexDigitValue(char c);

}  // namespace vardocket
