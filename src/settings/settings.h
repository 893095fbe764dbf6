// The only way the tool reads its configuration. Every read goes back to the
// file, so an edit takes effect at the next read; nothing is cached or written.
#pragma once

#include <cstdint>
#include <string>

namespace vardocket {

// The value of `key` in `section` of the settings file (at most 4095
// characters), or `defaultValue` when the file, section or key is missing.
std::string ReadSettingString(const std::string& section, const std::string& key,
                              const std::string& defaultValue);

// The value read as an integer, or `defaultValue` when the key is missing.
std::uint32_t ReadSettingInt(const std::string& section, const std::string& key,
                             std::int32_t defaultValue);

}  // namespace vardocket
