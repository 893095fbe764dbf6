#include "settings/settings_path.h"

#include "platform/multibyte_text.h"
#include "platform/path_separators.h"

namespace vardocket {
namespace {

std::string& ExecutablePathWithoutExtension() {
  static std::string path;
  return path;
}

std::string& ChosenSettingsFile() {
  static std::string path;
  return path;
}

}  // namespace

void UseSettingsFile(const std::string& path) { ChosenSettingsFile() = path; }

void RecordExecutablePath(const std::string& executablePath) {
  // Only a '.' in the file name itself starts an extension, never one in a folder name.
  std::size_t nameStart = 0;
  for (const char separator : PathSeparators()) {
    const std::size_t found = FindLastCharacter(executablePath, separator);
    if (found != std::string::npos && found + 1 > nameStart) nameStart = found + 1;
  }
  const std::size_t dot = FindLastCharacter(std::string_view(executablePath).substr(nameStart), '.');
  ExecutablePathWithoutExtension() =
      dot == std::string::npos ? executablePath : executablePath.substr(0, nameStart + dot);
}

std::string GetSettingsPath() {
  if (!ChosenSettingsFile().empty()) return ChosenSettingsFile();
  // An unknown executable has no settings file beside it; a bare ".ini"
  // would be looked for in whatever the working directory is.
  if (ExecutablePathWithoutExtension().empty()) return {};
  return ExecutablePathWithoutExtension() + ".ini";
}

}  // namespace vardocket
