// The tool as a calling application meets it: a copy of the real binary in a
// folder of its own with its settings file, run as a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/connection_string_decoding.h"
#include "support/expected_texts.h"
#include "support/process.h"
#include "support/scoped_locale.h"
#include "support/temp_folder.h"
#include "support/tool_folder.h"
#include "support/virtual_display.h"

namespace vardocket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Describe(const std::vector<std::string>& arguments) {
  std::string shown = "arguments:";
  for (const std::string& argument : arguments) shown += " \"" + argument + "\"";
  return shown;
}

std::string Echo(const std::string& program, const std::vector<std::string>& arguments) {
  std::string echo = program;
  for (const std::string& argument : arguments) echo += " \"" + argument + "\"";
  return echo;
}

bool LiveRequired() {
  const char* value = std::getenv("VARDOCKET_REQUIRE_LIVE");
  return value != nullptr && std::string(value) == "1";
}

// The full path of `program` on PATH, if it is there.
std::optional<std::string> FindProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return std::nullopt;
}

// Names the programs of `programs` that are not installed.
std::string MissingPrograms(const std::vector<std::string>& programs) {
  std::string missing;
  for (const std::string& program : programs) {
    if (!FindProgram(program)) missing += (missing.empty() ? "" : ", ") + program;
  }
  return missing;
}

#define REQUIRE_PROGRAMS(...)                                                                   \
  do {                                                                                          \
    const std::string missing = MissingPrograms({__VA_ARGS__});                                 \
    if (!missing.empty()) {                                                                     \
      if (LiveRequired()) FAIL() << "not installed: " << missing;                               \
      GTEST_SKIP() << "not installed: " << missing << " (VARDOCKET_REQUIRE_LIVE=1 fails here)"; \
    }                                                                                           \
  } while (false)

// ---------------------------------------------------------------------------
// Arguments, usage text and exit status

TEST(Foundation, WrongCountsGetTheUsageTextAndExitStatusMinusOne) {
  ToolFolder tool;
  const std::vector<std::string> cases[] = {
      {},
      {"1", "2", "3", "f.pdf", "u", "d", "4", "/rollback"},
      {"1", "2", "3", "f.pdf", "u", "d", "4", "5", "6"},
      {"1"},
      {"1", "2"},
      {"TEST"},
      {"/rollback", "2"},
      {"test", "2", "3", "f.pdf", "u", "d", "4", "/rollback"},
  };
  for (const auto& arguments : cases) {
    const ProcessResult result = tool.Run(arguments);
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << Describe(arguments);
    EXPECT_EQ(result.standardOutput, kUsage) << Describe(arguments);
    EXPECT_EQ(result.standardError, "") << Describe(arguments);
  }
}

TEST(Foundation, FirstArgumentWithTestRunsTheConnectionTestAndEndsWithZero) {
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", "Driver={No Such Driver};Database=none"}});
  const std::vector<std::string> cases[] = {{"test"}, {"unittest1"}, {"test", "/rollback"}, {"mytest", "2", "3"}};
  for (const auto& arguments : cases) {
    const ProcessResult result = tool.Run(arguments);
    EXPECT_EQ(result.exitStatus, 0) << Describe(arguments);
    EXPECT_EQ(result.standardOutput.rfind("\nConnection Faild:\n", 0), 0u)
        << Describe(arguments) << "\noutput: " << result.standardOutput;
  }
  // Case matters: TEST is a registration with firm code 0, and it fails here.
  const ProcessResult registration = tool.Run({"TEST", "2", "3", "f.pdf"});
  EXPECT_EQ(registration.exitStatus, kFailureExitStatus);
  EXPECT_EQ(registration.standardOutput.find("Connection Faild"), std::string::npos) << registration.standardOutput;
}

// The locale's character set decides where a character starts. In GBK, 0x81
// opens a two-byte character, so "\x81test" is the character 0x81 0x74
// followed by "est" and holds no "test"; after 0x81 0x40 (one character) the
// word stands on its own.
TEST(Foundation, TestWordIsFoundOnlyWhereACharacterOfTheLocaleStarts) {
  ScopedLocale gbk({"zh_CN.GBK", "zh_CN.gbk"});
  VARDOCKET_SKIP_UNLESS_LOCALE(gbk);
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", "DSN=NoSuchDsn"}});
  ProcessOptions options;
  options.environment["LC_ALL"] = *gbk.Installed();
  const struct {
    std::vector<std::string> arguments;
    bool connectionTest;
  } cases[] = {
      {{"\x81test"}, false},
      {{"\x81test", "2", "3", "f.pdf"}, false},
      {{"\x81\x40test"}, true},
      {{"my\x81\x40test", "2", "3", "f.pdf"}, true},
  };
  for (const auto& c : cases) {
    const ProcessResult result = tool.Run(c.arguments, options);
    const bool connectionTest = result.standardOutput.rfind("\nConnection Faild:\n", 0) == 0;
    EXPECT_EQ(connectionTest, c.connectionTest) << Describe(c.arguments) << "\noutput: " << result.standardOutput;
    EXPECT_EQ(result.exitStatus, c.connectionTest ? 0 : kFailureExitStatus) << Describe(c.arguments);
    if (c.arguments.size() == 1 && !c.connectionTest) {
      EXPECT_EQ(result.standardOutput, kUsage) << Describe(c.arguments);
    }
  }
}

// ---------------------------------------------------------------------------
// Detailed log and console output

TEST(Foundation, CommandLineEchoFollowsDetailedLog) {
  const std::vector<std::string> arguments = {"1", "2", "3", "f.pdf", "u", "d", "4", "/rollback"};
  const struct {
    std::string settings;
    bool echoed;
  } cases[] = {
      {GeneralSettings({{"DetailedLog", "1"}}), true},
      {GeneralSettings({{"DetailedLog", "5"}}), true},
      {GeneralSettings({{"DetailedLog", "-1"}}), true},
      {GeneralSettings({{"DetailedLog", "0x10"}}), true},
      {"[ general ]\r\n  detailedlog = 1 \r\n", true},
      {GeneralSettings({{"DetailedLog", "0"}}), false},
      {GeneralSettings({{"DetailedLog", ""}}), false},
      {GeneralSettings({{"DetailedLog", "abc"}}), false},
      {GeneralSettings({{"MsgBoxOnError", "0"}}), false},
      {"[Other]\nDetailedLog=1\n", false},
      {"DetailedLog=1\n[General]\n", false},
      {"[General]\n;DetailedLog=1\n", false},
  };
  for (const auto& c : cases) {
    ToolFolder tool;
    tool.WriteSettings(c.settings);
    const ProcessResult result = tool.Run(arguments);
    const std::string expected = (c.echoed ? Echo(tool.BinaryPath().string(), arguments) : "") + kUsage;
    EXPECT_EQ(result.standardOutput, expected) << "settings: " << c.settings;
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << "settings: " << c.settings;
  }
}

// Two messages run together, nothing is added between or after them, and
// texts that look like format directives reach the console as they are.
TEST(Foundation, ConsoleOutputIsTheMessagesByteForByte) {
  ToolFolder tool;
  tool.WriteGeneralSettings({{"DetailedLog", "1"}});
  const std::vector<std::string> cases[] = {
      {},
      {"100%d.pdf", "%s%n%x", "%%", "50%", "a\\nb", "say \"hi\"", "", "9"},
      {"Ä€", "\t", "%1$s", "\\", "'", "\"", "%c", "end"},
  };
  for (const auto& arguments : cases) {
    const ProcessResult result = tool.Run(arguments);
    EXPECT_EQ(result.standardOutput, Echo(tool.BinaryPath().string(), arguments) + kUsage) << Describe(arguments);
  }
  // Three arguments pass the count check; the echo is the whole detailed log
  // up to the connection string.
  const std::vector<std::string> three = {"%s", "%n", "100%d.pdf"};
  const ProcessResult result = tool.Run(three);
  EXPECT_EQ(result.standardOutput.rfind(Echo(tool.BinaryPath().string(), three) + "\nConnection String: \n", 0), 0u)
      << result.standardOutput;
}

TEST(Foundation, DefaultPauseAfterAConsoleMessageIsFiveSeconds) {
  ToolFolder tool;
  ProcessOptions options;
  options.unsetEnvironment.push_back("VARDOCKET_PAUSE_MS");
  const ProcessResult result = tool.Run({}, options);
  EXPECT_EQ(result.standardOutput, kUsage);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_GE(result.elapsed, 5000ms);
}

// ---------------------------------------------------------------------------
// Settings file

TEST(Foundation, SettingsAreFoundBesideTheRealBinaryWhateverTheWayItIsStarted) {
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
TEST(Foundation, SettingsAreFoundBesideABinaryDeepInAFolderTree) {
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
TEST(Foundation, SettingsAreFoundBesideABinaryBeyondTheLongestPathTheSystemNames) {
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

TEST(Foundation, NoSettingsFileMeansDefaults) {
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

// The driver manager's messages reach the report whole, to the last
// character, in the connection test and in a registration alike.
TEST(Foundation, DriverMessagesAreReportedWhole) {
  const struct {
    std::string connectionString;
    std::string block;
  } cases[] = {
      {"DSN=NoSuchDsn",
       "CADODataBase Error\n\tCode = 80004005\n\tCode meaning = Unspecified error\n"
       "\tSource = unixODBC Driver Manager\n"
       "\tDescription = [unixODBC][Driver Manager]Data source name not found and no default driver specified "
       "(SQLSTATE IM002, native error 0)\n"},
      {"Driver={No Such Driver};Database=none",
       "CADODataBase Error\n\tCode = 80004005\n\tCode meaning = Unspecified error\n"
       "\tSource = unixODBC Driver Manager\n"
       "\tDescription = [unixODBC][Driver Manager]Can't open lib 'No Such Driver' : file not found "
       "(SQLSTATE 01000, native error 0)\n"},
  };
  for (const auto& c : cases) {
    ToolFolder tool;
    tool.WriteGeneralSettings({{"ConnectionString", c.connectionString}});
    const std::string lastError = "Connection String = " + c.connectionString + "\n" + c.block;
    const struct {
      std::vector<std::string> arguments;
      std::string prefix;
      int exitStatus;
    } calls[] = {
        {{"test"}, "\nConnection Faild:\n" + lastError + "\nGetLastError = ", 0},
        {{"1", "2", "3", "f.pdf"}, lastError + "\nGetLastError = ", kFailureExitStatus},
    };
    for (const auto& call : calls) {
      const ProcessResult result = tool.Run(call.arguments);
      EXPECT_EQ(result.exitStatus, call.exitStatus) << c.connectionString << ", " << Describe(call.arguments);
      ASSERT_EQ(result.standardOutput.rfind(call.prefix, 0), 0u)
          << c.connectionString << ", " << Describe(call.arguments) << "\noutput: " << result.standardOutput;
      // Only the system's error code follows, as a number on its own line.
      const std::string code = result.standardOutput.substr(call.prefix.size());
      EXPECT_TRUE(code.size() >= 2 && code.back() == '\n' &&
                  code.find_first_not_of("-0123456789") == code.size() - 1)
          << "after the message: " << code;
    }
  }
}

// ---------------------------------------------------------------------------
// Encoded connection strings

std::string EncodeWithTool(const std::string& input) {
  ProcessOptions options;
  options.standardInput = input;
  const ProcessResult result = RunProcess({VARDOCKET_ENCODE_BINARY}, options);
  EXPECT_EQ(result.exitStatus, 0) << "input: " << input;
  EXPECT_EQ(result.standardError, "") << "input: " << input;
  EXPECT_FALSE(result.standardOutput.empty()) << "input: " << input;
  if (result.standardOutput.empty() || result.standardOutput.back() != '\n') return result.standardOutput;
  return result.standardOutput.substr(0, result.standardOutput.size() - 1);
}

TEST(Foundation, EncoderDropsOneLineEndAndItsOutputDecodesBack) {
  const std::string plain = "Driver={No Such Driver};Server=db.example;UID=anna;PWD=p@ss w%rd;Ü=1";
  const struct {
    std::string input;
    std::string decoded;
  } cases[] = {
      {plain, plain},
      {plain + "\n", plain},
      {plain + "\r\n", plain},
      {plain + "\n\n", plain + "\n"},
      {"", ""},
      {"\n", ""},
      {std::string("a\0b", 3) + "\n", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    const std::string encoded = EncodeWithTool(c.input);
    EXPECT_EQ(encoded.rfind("QXENC", 0), 0u) << "input: " << c.input;
    EXPECT_EQ(DecodeConnectionString(encoded), c.decoded) << "input: " << c.input;
  }
}

TEST(Foundation, EncodedConnectionStringIsShownDecodedInTheDetailedLog) {
  const std::string plain = "Driver={No Such Driver};Server=db.example;UID=anna;PWD=p@ss w%rd;Ü=1";
  const std::string encoded = EncodeWithTool(plain + "\n");
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", encoded}, {"DetailedLog", "1"}});
  const std::vector<std::string> arguments = {"1", "2", "3", "f.pdf"};
  const ProcessResult result = tool.Run(arguments);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_EQ(result.standardOutput.rfind(Echo(tool.BinaryPath().string(), arguments) + "\nConnection String: " +
                                            plain + "\n",
                                        0),
            0u)
      << result.standardOutput;
  EXPECT_EQ(result.standardOutput.find(encoded), std::string::npos) << result.standardOutput;
}

// ---------------------------------------------------------------------------
// Message box or console

// Stand-ins for the dialog programs: each records its arguments (NUL after
// each, a CALL marker first) in the file named by VARDOCKET_FAKE_DIALOG_LOG
// and ends as VARDOCKET_FAKE_DIALOG_EXIT says: a number, "escape" (what
// zenity does when a person presses Escape: exit with ZENITY_ESC, 1 by
// default) or "crash".
class FakeDialogs {
 public:
  void Install(const std::string& program) const {
    const fs::path script = bin.WriteFile(program,
                                          "#!/bin/sh\n"
                                          "printf 'CALL\\000' >> \"$VARDOCKET_FAKE_DIALOG_LOG\"\n"
                                          "printf '%s\\000' \"$@\" >> \"$VARDOCKET_FAKE_DIALOG_LOG\"\n"
                                          "case \"$VARDOCKET_FAKE_DIALOG_EXIT\" in\n"
                                          "  escape) exit \"${ZENITY_ESC:-1}\" ;;\n"
                                          "  crash) kill -9 $$ ;;\n"
                                          "  *) exit \"${VARDOCKET_FAKE_DIALOG_EXIT:-0}\" ;;\n"
                                          "esac\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  // Options that make the stand-ins the only programs on PATH (the real ones
  // stay out of reach) and put a display in place.
  ProcessOptions Options(const std::string& exitBehaviour = "0") const {
    ProcessOptions options;
    options.environment["PATH"] = bin.Path().string();
    options.environment["DISPLAY"] = ":97";
    options.environment["VARDOCKET_FAKE_DIALOG_LOG"] = log.string();
    options.environment["VARDOCKET_FAKE_DIALOG_EXIT"] = exitBehaviour;
    return options;
  }

  // Each call's arguments, without the program name.
  std::vector<std::vector<std::string>> Calls() const {
    std::vector<std::vector<std::string>> calls;
    std::stringstream recorded(ReadWholeFile(log));
    std::string field;
    while (std::getline(recorded, field, '\0')) {
      if (field == "CALL") {
        calls.emplace_back();
      } else if (!calls.empty()) {
        calls.back().push_back(field);
      }
    }
    return calls;
  }

  void Forget() const { fs::remove(log); }

 private:
  TempFolder bin;
  TempFolder logFolder;
  fs::path log = logFolder.Path() / "dialogs.log";
};

std::vector<std::string> ZenityArguments(const std::string& text) {
  return {"--info", "--no-markup", "--title", "Vardocket", "--text", text};
}

TEST(Foundation, MsgBoxOnErrorSelectsTheMessageBoxOnlyWhenItConvertsToOne) {
  FakeDialogs dialogs;
  dialogs.Install("zenity");
  const struct {
    std::optional<std::string> value;
    bool messageBox;
  } cases[] = {
      {"1", true},    {"01", true},  {"+1", true},   {"1x", true},  {" 1", true},   {"\"1\"", true},
      {"0", false},   {"2", false},  {"-1", false},  {"", false},   {"yes", false}, {"11", false},
      {"0x1", false}, {"x1", false}, {std::nullopt, false},
  };
  for (const auto& c : cases) {
    const std::string shown = c.value ? "MsgBoxOnError=" + *c.value : "no MsgBoxOnError";
    ToolFolder tool;
    tool.WriteSettings(c.value ? GeneralSettings({{"MsgBoxOnError", *c.value}}) : "[General]\n");
    dialogs.Forget();
    const ProcessResult result = tool.Run({}, dialogs.Options());
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << shown;
    if (c.messageBox) {
      EXPECT_EQ(result.standardOutput, "") << shown;
      EXPECT_EQ(dialogs.Calls(), std::vector<std::vector<std::string>>{ZenityArguments(kUsage)}) << shown;
    } else {
      EXPECT_EQ(result.standardOutput, kUsage) << shown;
      EXPECT_TRUE(dialogs.Calls().empty()) << shown;
    }
  }
}

TEST(Foundation, EveryMessageGetsABoxOfItsOwn) {
  FakeDialogs dialogs;
  dialogs.Install("zenity");
  ToolFolder tool;
  tool.WriteGeneralSettings({{"MsgBoxOnError", "1"}, {"DetailedLog", "1"}});
  const ProcessResult result = tool.Run({}, dialogs.Options());
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dialogs.Calls(), (std::vector<std::vector<std::string>>{ZenityArguments(tool.BinaryPath().string()),
                                                                     ZenityArguments(kUsage)}));
}

TEST(Foundation, FirstDialogProgramFoundShowsTheTextAsOneArgument) {
  const std::string xmessage = "xmessage";
  const struct {
    std::vector<std::string> installed;
    std::string used;
    std::vector<std::string> arguments;
  } cases[] = {
      {{"zenity", "kdialog", "xmessage"}, "zenity", ZenityArguments(kUsage)},
      {{"kdialog", "xmessage"}, "kdialog", {"--title", "Vardocket", "--msgbox", kUsage}},
      {{"xmessage"}, "xmessage", {"-title", "Vardocket", "-buttons", "OK:0", "-default", "OK", "-center", kUsage}},
  };
  for (const auto& c : cases) {
    FakeDialogs dialogs;
    for (const std::string& program : c.installed) dialogs.Install(program);
    ToolFolder tool;
    tool.WriteGeneralSettings({{"MsgBoxOnError", "1"}});
    const ProcessResult result = tool.Run({}, dialogs.Options());
    EXPECT_EQ(result.standardOutput, "") << "expected " << c.used;
    EXPECT_EQ(dialogs.Calls(), std::vector<std::vector<std::string>>{c.arguments}) << "expected " << c.used;
  }
}

// Whenever no box reaches a person, the message goes to the console instead.
TEST(Foundation, MessageBoxFallsBackToTheConsoleSoNothingIsLost) {
  const struct {
    const char* why;
    bool display;
    bool wayland;
    bool dialogProgram;
    std::string exitBehaviour;
    bool shownInBox;
    bool dialogCalled;
  } cases[] = {
      {"box closed with OK", true, false, true, "0", true, true},
      {"box closed with Escape or the close button", true, false, true, "escape", true, true},
      {"Wayland display only", false, true, true, "0", true, true},
      {"no display at all", false, false, true, "0", false, false},
      {"no dialog program", true, false, false, "0", false, false},
      {"display cannot be opened", true, false, true, "1", false, true},
      {"dialog program fails otherwise", true, false, true, "5", false, true},
      {"dialog program crashes", true, false, true, "crash", false, true},
  };
  for (const auto& c : cases) {
    FakeDialogs dialogs;
    if (c.dialogProgram) dialogs.Install("zenity");
    ToolFolder tool;
    tool.WriteGeneralSettings({{"MsgBoxOnError", "1"}});
    ProcessOptions options = dialogs.Options(c.exitBehaviour);
    if (!c.dialogProgram) options.environment["PATH"] = tool.Path().string();
    if (!c.display) {
      options.environment.erase("DISPLAY");
      options.unsetEnvironment.push_back("DISPLAY");
    }
    if (c.wayland) options.environment["WAYLAND_DISPLAY"] = "wayland-97";
    const ProcessResult result = tool.Run({}, options);
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << c.why;
    EXPECT_EQ(result.standardOutput, c.shownInBox ? "" : kUsage) << c.why;
    EXPECT_EQ(dialogs.Calls().size(), c.dialogCalled ? 1u : 0u) << c.why;
  }
}

// ---------------------------------------------------------------------------
// A real dialog on a virtual display

// The ids of the windows titled exactly "Vardocket".
std::vector<std::string> VardocketWindows(const VirtualDisplay& display) {
  return display.Windows("Vardocket");
}

TEST(Foundation, MessageBoxIsARealDialogThatBlocksUntilClosed) {
  REQUIRE_PROGRAMS("Xvfb", "zenity", "xdotool");
  for (const std::string key : {"Return", "Escape"}) {
    ToolFolder tool;
    tool.WriteGeneralSettings({{"MsgBoxOnError", "1"}});
    // Declared before the display, so that the display goes first should the
    // test stop early: the dialog dies with it and the tool ends.
    std::future<ProcessResult> run;
    VirtualDisplay display(60, 160);
    ASSERT_TRUE(display.Running()) << "Xvfb did not start";
    ProcessOptions options;
    options.environment["DISPLAY"] = display.Name();
    run = std::async(std::launch::async, [&tool, options] { return tool.Run({}, options); });

    std::vector<std::string> windows;
    for (int attempt = 0; attempt < 300 && windows.empty(); ++attempt) {
      windows = VardocketWindows(display);
      if (windows.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(windows.empty()) << "no window titled Vardocket appeared";
    EXPECT_EQ(run.wait_for(0s), std::future_status::timeout) << "the tool ended while its box was open";

    // A key may arrive before the dialog takes input; it is sent again until
    // the box is gone.
    for (int attempt = 0; attempt < 30 && run.wait_for(0s) != std::future_status::ready; ++attempt) {
      display.Client({"xdotool", "windowfocus", windows.front()});
      display.Client({"xdotool", "key", key});
      run.wait_for(1s);
    }
    ASSERT_EQ(run.wait_for(0s), std::future_status::ready) << "the box did not close on " << key;
    const ProcessResult result = run.get();
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << key;
    EXPECT_EQ(result.standardOutput, "") << "closed with " << key << ", the message must not repeat on the console";
    EXPECT_TRUE(VardocketWindows(display).empty()) << key;
  }
}

TEST(Foundation, DisplayThatCannotBeOpenedSendsTheMessageToTheConsole) {
  REQUIRE_PROGRAMS("zenity");
  int number = 160;
  while (!VirtualDisplay::DisplayFree(number)) ++number;
  ToolFolder tool;
  tool.WriteGeneralSettings({{"MsgBoxOnError", "1"}});
  ProcessOptions options;
  options.environment["DISPLAY"] = ":" + std::to_string(number);
  const ProcessResult result = tool.Run({}, options);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_EQ(result.standardOutput, kUsage);
}

}  // namespace
}  // namespace vardocket::testing
