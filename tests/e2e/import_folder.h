// A folder holding vardocket (whose vardocket.ini the import reads) and
// vardocket-import, for the end-to-end tests of the import.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/live_test.h"
#include "support/process.h"
#include "support/tool_folder.h"

namespace vardocket::testing {

// Both binaries share one ToolFolder, so whatever settings the tool's folder holds are the
// settings the import reads.
class ImportFolder {
 public:
  ImportFolder() {
    importBinary = tool.Path() / "vardocket-import";
    std::filesystem::copy_file(VARDOCKET_IMPORT_BINARY, importBinary);
  }
  // MsgBoxOnError 0 keeps every message on the console, where the tests can read it, instead of in
  // a dialog.
  void UseDatabase(const std::string& connectionString) const {
    tool.WriteGeneralSettings({{"ConnectionString", connectionString}, {"MsgBoxOnError", "0"}});
  }
  ProcessResult Import(std::vector<std::string> arguments, ProcessOptions options = {}) const {
    return RunTool(importBinary.string(), arguments, std::move(options));
  }
  // Starts the import and returns while it runs.
  std::unique_ptr<RunningProcess> StartImport(const std::vector<std::string>& arguments) const {
    // The argument vector starts with the import binary's path, followed by the caller's
    // arguments.
    std::vector<std::string> argv{importBinary.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    // A pause of 0 ms skips the wait that otherwise follows each console message, and without a
    // display no dialog can open.
    options.environment.emplace("VARDOCKET_PAUSE_MS", "0");
    options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
    return std::make_unique<RunningProcess>(argv, options);
  }
  std::filesystem::path WriteFile(const std::string& name, const std::string& contents) const {
    return tool.WriteFile(name, contents);
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(tool.Path() / name, std::ios::binary);
    // A missing or unreadable file gives an empty string, since a failed stream yields an empty
    // range.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path PathOf(const std::string& name) const { return tool.Path() / name; }
  const ToolFolder& Tool() const { return tool; }
  std::filesystem::path ImportBinary() const { return importBinary; }

 private:
  ToolFolder tool;
  std::filesystem::path importBinary;
};

// A LiveTest whose import folder's settings name the test's database.
class LiveImportTest : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    // The database is used only when the base setup completed, not when it skipped or failed.
    if (SetUpStopped()) return;
    folder.UseDatabase(database->ConnectionString());
  }

  ImportFolder folder;
};

}  // namespace vardocket::testing
