// The only way the tool reads its configuration. Every read goes back to the
// file, so an edit takes effect at the next read; nothing is cached or written.
#pragma once

#include <cstdint>
#include <string>

namespace vardocket {

// The value of `key` in `section` of the settings file (at most 4095
// characters), or `defaultValue` when the file, section or key is missing,
// in the process's narrow code page (platform/text_code_page.h). Defaults are
// ASCII, which every code page spells alike.
std::string ReadSettingString(const std::string& section, const std::string& key,
                              const std::string& defaultValue);

// The value as the file holds it: on Windows in the ANSI code page whatever
// the process's narrow code page, for a value whose bytes mean something
// before they are text (an encoded connection string).
std::string ReadRawSettingString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue);

// The value read as an integer, or `defaultValue` when the key is missing.
std::uint32_t ReadSettingInt(const std::string& section, const std::string& key,
                             std::int32_t defaultValue);

}  // namespace vardocket
