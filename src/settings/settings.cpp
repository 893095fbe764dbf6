#include "settings/settings.h"

#include "platform/profile_reader.h"
#include "platform/text_code_page.h"
#include "settings/settings_path.h"

namespace vardocket {

std::string ReadRawSettingString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
  return ReadProfileString(section, key, defaultValue, GetSettingsPath());
}

std::string ReadSettingString(const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
  return AnsiToNarrow(ReadRawSettingString(section, key, defaultValue));
}

std::uint32_t ReadSettingInt(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) {
  return ReadProfileInt(section, key, defaultValue, GetSettingsPath());
}

}  // namespace vardocket
