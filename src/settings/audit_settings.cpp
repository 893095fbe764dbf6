#include "settings/audit_settings.h"

#include "platform/multibyte_text.h"
#include "platform/path_separators.h"
#include "settings/settings.h"
#include "settings/settings_path.h"

namespace vardocket {

std::string ReadLogFilePath() {
  return ResolveLogFilePath(GetSettingsPath(), ReadSettingString("General", "LogFile", ""));
}

std::string ResolveLogFilePath(const std::string& settingsPath, const std::string& logFile) {
  if (logFile.empty() || IsRootedPath(logFile)) return logFile;
  // The folder keeps its separator; a settings file named without a folder
  // lies in the working folder, where the log then lies too.
  std::size_t folderEnd = 0;
  for (const char separator : PathSeparators()) {
    const std::size_t found = FindLastCharacter(settingsPath, separator);
    if (found != std::string::npos && found + 1 > folderEnd) folderEnd = found + 1;
  }
  return settingsPath.substr(0, folderEnd) + logFile;
}

bool ReadSystemLogSetting() { return ReadSettingInt("General", "SystemLog", 0) != 0; }

}  // namespace vardocket
