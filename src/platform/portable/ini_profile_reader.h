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

// What a read of a string answers from the contents of a settings file (no
// value: no file to read): the key's value, else `defaultValue` cut as a value is.
std::string ProfileStringIn(const std::optional<std::string>& contents, std::string_view section,
                            std::string_view key, const std::string& defaultValue);

// What a read of an integer answers from the contents of a settings file:
// `defaultValue` when the file, the key or its value is missing or empty.
std::uint32_t ProfileIntIn(const std::optional<std::string>& contents, std::string_view section,
                           std::string_view key, std::int32_t defaultValue);

}  // namespace vardocket
