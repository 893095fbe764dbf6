// A private installation of the tool for end-to-end tests: a fresh temporary
// folder holding a copy of the real binary and, when a test writes one, its
// settings file beside it. Runs the binary as a process the way a calling
// application would.
//
// Runs are made for scripts unless the test says otherwise: the pause after a
// console message is 0 ms (VARDOCKET_PAUSE_MS), and DISPLAY and
// WAYLAND_DISPLAY are removed so that no desktop dialog can block a test. A
// test that sets any of these in ProcessOptions::environment (or lists
// VARDOCKET_PAUSE_MS in unsetEnvironment) gets what it asked for.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace vardocket::testing {

using SettingsKeys = std::vector<std::pair<std::string, std::string>>;

// "[General]" followed by one "key=value" line per entry, LF line ends.
std::string GeneralSettings(const SettingsKeys& keys);

// "arguments: "a" "b"", naming a case in a failure message.
std::string DescribeArguments(const std::vector<std::string>& arguments);

// The first line of the detailed log: `program`, then each argument in
// double quotes, each after one space.
std::string CommandLineEcho(const std::string& program, const std::vector<std::string>& arguments);

// Runs `program` with `arguments` (argv[0] is `program` as given) under the
// defaults described above.
ProcessResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                      ProcessOptions options = {});

class ToolFolder {
 public:
  // Copies `sourceBinary` (by default the tool itself) into the folder as
  // `binaryName`.
  explicit ToolFolder(const std::string& binaryName = "vardocket",
                      const std::filesystem::path& sourceBinary = VARDOCKET_BINARY);

  const std::filesystem::path& Path() const { return folder.Path(); }
  std::filesystem::path BinaryPath() const { return binary; }
  // The binary's path with ".ini" in place of its name's last extension.
  std::filesystem::path SettingsPath() const;

  void WriteSettings(const std::string& contents) const;
  void WriteGeneralSettings(const SettingsKeys& keys) const { WriteSettings(GeneralSettings(keys)); }
  void RemoveSettings() const;
  // Any other file in the folder (a database, a fake program, ...).
  std::filesystem::path WriteFile(const std::string& name, const std::string& contents) const {
    return folder.WriteFile(name, contents);
  }

  // Runs the copied binary by its full path.
  ProcessResult Run(const std::vector<std::string>& arguments, ProcessOptions options = {}) const {
    return RunTool(binary.string(), arguments, std::move(options));
  }

 private:
  TempFolder folder;
  std::filesystem::path binary;
};

}  // namespace vardocket::testing
