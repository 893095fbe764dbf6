// Our own profile reader, used where the system has none. It works on the
// file's contents, so tests and fuzzers can feed it texts directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardocket {

// The longest value a read returns; longer values are cut to this many bytes.
inline constexpr std::size_t kMaxProfileValueLength = 4095;

// The raw value of `key` in the first section named `section` of `contents`,
// trimmed, unquoted and cut; no value when the section or key is missing.
std::optional<std::string> FindProfileValue(std::string_view contents, std::string_view section,
                                            std::string_view key);

// The integer reading of a present, non-empty value.
std::uint32_t ParseProfileInt(std::string_view value);

}  // namespace vardocket
