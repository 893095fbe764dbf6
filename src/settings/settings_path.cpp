#include "settings/settings_path.h"

#include "platform/multibyte_text.h"

namespace vardocket {
namespace {

std::string& ExecutablePathWithoutExtension() {
  static std::string path;
  return path;
}

}  // namespace

void RecordExecutablePath(const std::string& executablePath) {
  // Only a '.' in the file name itself starts an extension, never one in a folder name.
  const std::size_t slash = FindLastCharacter(executablePath, '/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = FindLastCharacter(std::string_view(executablePath).substr(nameStart), '.');
  ExecutablePathWithoutExtension() =
      dot == std::string::npos ? executablePath : executablePath.substr(0, nameStart + dot);
}

std::string GetSettingsPath() { return ExecutablePathWithoutExtension() + ".ini"; }

}  // namespace vardocket
