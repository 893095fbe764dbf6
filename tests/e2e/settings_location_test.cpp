// Where the tool finds its settings file: beside the real binary however it
// is started, deep in a folder tree and beyond the longest path the system
// names; without one it runs on defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/expected_texts.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

namespace fs = std::filesystem;

TEST(SettingsLocation, SettingsAreFoundBesideTheRealBinaryWhateverTheWayItIsStarted) {
  ToolFolder tool;
  tool.WriteGeneralSettings({{"DetailedLog", "1"}});
  // Decoys: a settings file named after the link, and one in the working folder.
  TempFolder links;
  fs::create_symlink(tool.BinaryPath(), links.Path() / "alias");
  links.WriteFile("alias.ini", GeneralSettings({{"DetailedLog", "0"}}));
  links.WriteFile("vardocket.ini", GeneralSettings({{"DetailedLog", "0"}}));
  TempFolder elsewhere;
  elsewhere.WriteFile("vardocket.ini", GeneralSettings({{"DetailedLog", "0"}}));
  elsewhere.WriteFile("alias.ini", GeneralSettings({{"DetailedLog", "0"}}));

  const struct {
    std::string program;
    fs::path workingDirectory;
  } cases[] = {
      {(links.Path() / "alias").string(), elsewhere.Path()},
      {"./alias", links.Path()},
      {tool.BinaryPath().string(), elsewhere.Path()},
      {"./vardocket", tool.Path()},
  };
  for (const auto& c : cases) {
    ProcessOptions options;
    options.workingDirectory = c.workingDirectory.string();
    const ProcessResult result = RunTool(c.program, {}, options);
    EXPECT_EQ(result.standardOutput, c.program + kUsage)
        << "started as " << c.program << " in " << c.workingDirectory;
  }
}

// A folder under `root` deep enough that `root/<folder>/vardocket.ini` has
// exactly `settingsLength` bytes, made of names of at most 200 bytes.
fs::path DeepFolder(const fs::path& root, std::size_t settingsLength) {
  const std::size_t fixed = root.string().size() + std::strlen("/") + std::strlen("/vardocket.ini");
  std::size_t remaining = settingsLength - fixed;
  std::string tree;
  while (remaining > 0) {
    if (!tree.empty()) {
      tree += '/';
      --remaining;
    }
    std::size_t name = std::min<std::size_t>(200, remaining);
    if (remaining - name == 1) --name;  // no name of zero bytes after the next '/'
    tree.append(name, 'd');
    remaining -= name;
  }
  return root / tree;
}

// Copies the tool into `folder`, beside settings that switch the detailed log
// on; returns the binary's path.
fs::path InstallToolWithDetailedLog(const fs::path& folder) {
  const fs::path binary = folder / "vardocket";
  fs::copy_file(VARDOCKET_BINARY, binary);
  fs::permissions(binary, fs::perms::owner_all);
  std::ofstream(folder / "vardocket.ini", std::ios::binary) << GeneralSettings({{"DetailedLog", "1"}});
  return binary;
}

// A tool installed deep in a folder tree keeps its settings: no part of the
// path to them is cut at a fixed length (256 bytes, or 260 as elsewhere), up
// to the longest path the system opens (PATH_MAX, 4096 bytes with the NUL).
TEST(SettingsLocation, SettingsAreFoundBesideABinaryDeepInAFolderTree) {
  for (const std::size_t settingsLength : {255u, 256u, 260u, 300u, 1000u, 4095u}) {
    TempFolder root;
    const fs::path folder = DeepFolder(root.Path(), settingsLength);
    fs::create_directories(folder);
    const fs::path binary = InstallToolWithDetailedLog(folder);
    ASSERT_EQ((folder / "vardocket.ini").string().size(), settingsLength);
    const ProcessResult result = RunTool(binary.string(), {});
    EXPECT_EQ(result.standardOutput, binary.string() + kUsage) << "settings path of " << settingsLength << " bytes";
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << "settings path of " << settingsLength << " bytes";
  }
}

// Beyond PATH_MAX the system names no path to the binary at all, and no file
// can be opened by its full path. Started from its own folder by a relative
// name, as a shell inside that folder does, the tool still finds its settings
// there. The tree is made and entered one folder at a time (a physical `cd -P`:
// a logical one would hand the whole path to the system), the only way in.
TEST(SettingsLocation, SettingsAreFoundBesideABinaryBeyondTheLongestPathTheSystemNames) {
  TempFolder root;
  const std::string name(200, 'd');
  const int depth = 26;  // 26 * 201 bytes: well past 4096
  const std::string script =
      "set -e\n"
      "cd \"$1\"\n"
      "i=0\n"
      "while [ $i -lt \"$2\" ]; do mkdir \"$3\"; cd -P \"$3\"; i=$((i + 1)); done\n"
      "cp \"$4\" vardocket\n"
      "printf '[General]\\nDetailedLog=1\\n' > vardocket.ini\n"
      "exec ./vardocket\n";
  const ProcessResult result = RunTool("/bin/sh", {"-c", script, "sh", root.Path().string(), std::to_string(depth),
                                                   name, VARDOCKET_BINARY});
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.standardOutput, "./vardocket" + kUsage);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
}

TEST(SettingsLocation, NoSettingsFileMeansDefaults) {
  ToolFolder tool;
  ASSERT_FALSE(fs::exists(tool.SettingsPath()));
  // Console output, no detailed log.
  const ProcessResult usage = tool.Run({});
  EXPECT_EQ(usage.standardOutput, kUsage);
  EXPECT_EQ(usage.exitStatus, kFailureExitStatus);
  // An empty connection string goes to the connection, which fails; only the
  // failure is shown.
  const ProcessResult registration = tool.Run({"1", "2", "3", "f.pdf"});
  EXPECT_EQ(registration.exitStatus, kFailureExitStatus);
  EXPECT_EQ(registration.standardOutput.find("Connection String:"), std::string::npos) << registration.standardOutput;
  EXPECT_NE(registration.standardOutput.find("\nGetLastError = "), std::string::npos) << registration.standardOutput;
  // A test call still ends with 0.
  const ProcessResult test = tool.Run({"test"});
  EXPECT_EQ(test.exitStatus, 0);
  EXPECT_EQ(test.standardOutput.rfind("\nConnection Faild:\n", 0), 0u) << test.standardOutput;
}

}  // namespace
}  // namespace vardocket::testing
