#include "driver/timeout_settings.h"

#include <algorithm>

#include "settings/settings.h"

namespace vardocket {

long InterpretTimeoutSetting(std::uint32_t value, long defaultSeconds) {
  const auto seconds = static_cast<std::int32_t>(value);
  if (seconds < 0) return defaultSeconds;
  return std::min<long>(seconds, ado::kMaxTimeoutSeconds);
}

void ApplyTimeoutSettings(CADODatabase& database) {
  database.SetConnectionTimeout(InterpretTimeoutSetting(
      ReadSettingInt("General", "ConnectionTimeout", ado::kDefaultConnectionTimeout), ado::kDefaultConnectionTimeout));
  database.SetCommandTimeout(InterpretTimeoutSetting(
      ReadSettingInt("General", "CommandTimeout", ado::kDefaultCommandTimeout), ado::kDefaultCommandTimeout));
}

}  // namespace vardocket
