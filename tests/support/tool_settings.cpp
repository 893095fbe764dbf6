#include "support/tool_settings.h"

#include <cstdlib>

#include "settings/settings_path.h"

namespace vardocket::testing {

ScopedToolSettings::ScopedToolSettings(const std::string& contents) {
  folder.WriteFile("vardocket.ini", contents);
  RecordExecutablePath((folder.Path() / "vardocket").string());
  setenv("VARDOCKET_PAUSE_MS", "0", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

ScopedToolSettings::~ScopedToolSettings() {
  RecordExecutablePath("");
  unsetenv("VARDOCKET_PAUSE_MS");
}

}  // namespace vardocket::testing
