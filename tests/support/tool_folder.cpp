#include "support/tool_folder.h"

namespace vardocket::testing {

std::string GeneralSettings(const SettingsKeys& keys) {
  std::string contents = "[General]\n";
  for (const auto& [key, value] : keys) contents += key + "=" + value + "\n";
  return contents;
}

std::string DescribeArguments(const std::vector<std::string>& arguments) {
  std::string shown = "arguments:";
  for (const std::string& argument : arguments) shown += " \"" + argument + "\"";
  return shown;
}

std::string CommandLineEcho(const std::string& program, const std::vector<std::string>& arguments) {
  std::string echo = program;
  for (const std::string& argument : arguments) echo += " \"" + argument + "\"";
  return echo;
}

ProcessResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                      ProcessOptions options) {
  const auto chosen = [&options](const std::string& name) {
    if (options.environment.count(name) != 0) return true;
    for (const std::string& unset : options.unsetEnvironment) {
      if (unset == name) return true;
    }
    return false;
  };
  if (!chosen("VARDOCKET_PAUSE_MS")) options.environment.emplace("VARDOCKET_PAUSE_MS", "0");
  for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!chosen(display)) options.unsetEnvironment.push_back(display);
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, options);
}

ToolFolder::ToolFolder(const std::string& binaryName, const std::filesystem::path& sourceBinary)
    : binary(folder.Path() / binaryName) {
  std::filesystem::copy_file(sourceBinary, binary);
  std::filesystem::permissions(binary, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
}

std::filesystem::path ToolFolder::SettingsPath() const {
  std::filesystem::path settings = binary;
  settings.replace_extension(".ini");
  return settings;
}

void ToolFolder::WriteSettings(const std::string& contents) const {
  folder.WriteFile(SettingsPath().filename().string(), contents);
}

void ToolFolder::RemoveSettings() const { std::filesystem::remove(SettingsPath()); }

}  // namespace vardocket::testing
