// Reads single values from an initialisation (INI) settings file, with the
// semantics of the classic profile reader that existing settings files rely on:
// case-insensitive section and key names, first match wins, quotes stripped,
// values cut at 4095 characters. The file is read afresh at every call.
#pragma once

#include <cstdint>
#include <string>

namespace vardocket {

// The value of `key` in `section`, or `defaultValue` when the file, the
// section or the key is missing. A key that is present with an empty value
// gives the empty text.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path);

// The value read as an integer (blanks, sign, decimal or 0x/0o/0b digits,
// wrapping modulo 2^32), or `defaultValue` when the key is missing or empty.
std::uint32_t ReadProfileInt(const std::string& section, const std::string& key,
                             std::int32_t defaultValue, const std::string& path);

}  // namespace vardocket
