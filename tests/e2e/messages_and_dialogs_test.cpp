// How the tool's messages reach a person: the detailed log and the console
// output byte for byte, the driver's messages whole, and the message box,
// which falls back to the console whenever no box reaches anyone, checked
// with stand-in dialog programs and with a real dialog on a virtual display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/live_databases.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/tool_folder.h"
#include "support/virtual_display.h"

namespace vardocket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The full path of `program` on PATH, if it is there.
std::optional<std::string> FindProgram(const std::string& program) {
  // An unset PATH falls back to a fixed list of system folders, so the search still has somewhere
  // to look.
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH entry, as in "::" or a leading colon, stands for the working directory, the
    // way a shell reads it.
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
    std::error_code error;
    // With the error_code overload, a missing or unreadable folder just fails the check and the
    // search moves on instead of throwing. Only the first match in PATH order is returned.
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return std::nullopt;
}

// Names the programs of `programs` that are not installed.
std::string MissingPrograms(const std::vector<std::string>& programs) {
  // Builds a comma-separated list. For {"Xvfb", "zenity", "xdotool"} with only zenity installed,
  // the result is "Xvfb, xdotool". An empty result means everything was found.
  std::string missing;
  for (const std::string& program : programs) {
    // The separator goes in only after the first name, so the list never starts with ", ".
    if (!FindProgram(program)) missing += (missing.empty() ? "" : ", ") + program;
  }
  return missing;
}

// This is a macro because FAIL() and GTEST_SKIP() return from the enclosing test body. A missing
// program skips the test, unless live databases are required, in which case it fails. The
// do-while(false) lets the macro stand as one statement after an if.
#define REQUIRE_PROGRAMS(...)                                                                   \
  do {                                                                                          \
    const std::string missing = MissingPrograms({__VA_ARGS__});                                 \
    if (!missing.empty()) {                                                                     \
      if (LiveDatabasesRequired()) FAIL() << "not installed: " << missing;                               \
      GTEST_SKIP() << "not installed: " << missing << " (VARDOCKET_REQUIRE_LIVE=1 fails here)"; \
    }                                                                                           \
  } while (false)

// The echo appears for every DetailedLog value listed as true, including "-1" and "0x10". Section
// and key names are matched whatever their case, with spaces and CRLF allowed around them. A key
// outside [General], before any section or commented out does not count, and MsgBoxOnError alone
// never turns the echo on.
TEST(ConsoleMessages, CommandLineEchoFollowsDetailedLog) {
  // Eight arguments fail the count check, so every case ends with the usage text and the failure
  // status. Only the echo differs between cases.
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
    // The echo, when present, is followed directly by the usage text, with nothing between them.
    const std::string expected = (c.echoed ? CommandLineEcho(tool.BinaryPath().string(), arguments) : "") + kUsage;
    EXPECT_EQ(result.standardOutput, expected) << "settings: " << c.settings;
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << "settings: " << c.settings;
  }
}

// Two messages run together, nothing is added between or after them, and
// texts that look like format directives reach the console as they are.
TEST(ConsoleMessages, ConsoleOutputIsTheMessagesByteForByte) {
  ToolFolder tool;
  // DetailedLog is switched on so that each run echoes its arguments. This puts printf-like text
  // on the console to check.
  tool.WriteGeneralSettings({{"DetailedLog", "1"}});
  // The empty case checks the echo of the bare binary path. The others carry %-directives,
  // escapes, quotes, an empty argument and non-ASCII text, and each must come out exactly as
  // given.
  const std::vector<std::string> cases[] = {
      {},
      {"100%d.pdf", "%s%n%x", "%%", "50%", "a\\nb", "say \"hi\"", "", "9"},
      {"Ä€", "\t", "%1$s", "\\", "'", "\"", "%c", "end"},
  };
  for (const auto& arguments : cases) {
    const ProcessResult result = tool.Run(arguments);
    EXPECT_EQ(result.standardOutput, CommandLineEcho(tool.BinaryPath().string(), arguments) + kUsage) << DescribeArguments(arguments);
  }
  // Three arguments pass the count check; the echo is the whole detailed log
  // up to the connection string.
  const std::vector<std::string> three = {"%s", "%n", "100%d.pdf"};
  const ProcessResult result = tool.Run(three);
  // rfind(text, 0) == 0 is a starts-with test. The output must open with the echo followed at once
  // by an empty connection string line.
  EXPECT_EQ(result.standardOutput.rfind(CommandLineEcho(tool.BinaryPath().string(), three) + "\nConnection String: \n", 0), 0u)
      << result.standardOutput;
}

TEST(ConsoleMessages, DefaultPauseAfterAConsoleMessageIsFiveSeconds) {
  ToolFolder tool;
  ProcessOptions options;
  // Removing this variable from the child's environment lets the built-in pause take effect. The
  // elapsed time must then be at least 5000 ms.
  options.unsetEnvironment.push_back("VARDOCKET_PAUSE_MS");
  const ProcessResult result = tool.Run({}, options);
  EXPECT_EQ(result.standardOutput, kUsage);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_GE(result.elapsed, 5000ms);
}

// The driver manager's messages reach the report whole, to the last
// character, in the connection test and in a registration alike.
TEST(ConsoleMessages, DriverMessagesAreReportedWhole) {
  // Each case pairs a connection string that cannot connect with the exact error block the tool
  // must print for it, down to the driver manager's SQLSTATE.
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
    // Both calls report the connection string line first, then the error block.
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
      EXPECT_EQ(result.exitStatus, call.exitStatus) << c.connectionString << ", " << DescribeArguments(call.arguments);
      // ASSERT, not EXPECT, because the substr below would throw if the output were shorter than
      // the prefix.
      ASSERT_EQ(result.standardOutput.rfind(call.prefix, 0), 0u)
          << c.connectionString << ", " << DescribeArguments(call.arguments) << "\noutput: " << result.standardOutput;
      // Only the system's error code follows, as a number on its own line.
      const std::string code = result.standardOutput.substr(call.prefix.size());
      // The tail must be digits or a minus sign followed by a single newline. For "2\n",
      // find_first_not_of returns 1, which equals size() - 1, so it passes. For "2\n\n" it returns
      // 1 against 2, so it fails.
      EXPECT_TRUE(code.size() >= 2 && code.back() == '\n' &&
                  code.find_first_not_of("-0123456789") == code.size() - 1)
          << "after the message: " << code;
    }
  }
}

// Stand-ins for the dialog programs: each records its arguments (NUL after
// each, a CALL marker first) in the file named by VARDOCKET_FAKE_DIALOG_LOG
// and ends as VARDOCKET_FAKE_DIALOG_EXIT says: a number, "escape" (what
// zenity does when a person presses Escape: exit with ZENITY_ESC, 1 by
// default) or "crash".
class FakeDialogs {
 public:
  void Install(const std::string& program) const {
    // printf repeats its format for each argument, so every argument is followed by a NUL. This
    // keeps arguments that contain spaces or newlines apart in the log.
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
    // Splits the log on NUL. Each CALL field opens a new call, and fields recorded before any CALL
    // are dropped. For "CALL\0--info\0x\0CALL\0" the result is {{"--info", "x"}, {}}.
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

  // Clears the recorded calls, so that a FakeDialogs reused across runs reports only the next
  // run's calls.
  void Forget() const { fs::remove(log); }

 private:
  TempFolder bin;
  // logFolder is declared before log because log's initializer reads it. Members are built in
  // declaration order.
  TempFolder logFolder;
  fs::path log = logFolder.Path() / "dialogs.log";
};

std::vector<std::string> ZenityArguments(const std::string& text) {
  // --no-markup makes zenity show the text literally, so characters such as < or & in a message
  // are not read as markup.
  return {"--info", "--no-markup", "--title", "Vardocket", "--text", text};
}

// By these cases the box is chosen only when the value reads as 1. Leading spaces, a sign, leading
// zeros, trailing text and surrounding quotes still give 1. "0x1" stops at 0, and "11" is eleven,
// so both keep the console.
TEST(Dialogs, MsgBoxOnErrorSelectsTheMessageBoxOnlyWhenItConvertsToOne) {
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
    // The no-value case still writes a [General] section, so only the key itself is absent.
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

TEST(Dialogs, EveryMessageGetsABoxOfItsOwn) {
  FakeDialogs dialogs;
  dialogs.Install("zenity");
  ToolFolder tool;
  // With both options on, the echo (here just the binary path, since there are no arguments) and
  // the usage text each get their own dialog call. Nothing reaches the console.
  tool.WriteGeneralSettings({{"MsgBoxOnError", "1"}, {"DetailedLog", "1"}});
  const ProcessResult result = tool.Run({}, dialogs.Options());
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dialogs.Calls(), (std::vector<std::vector<std::string>>{ZenityArguments(tool.BinaryPath().string()),
                                                                     ZenityArguments(kUsage)}));
}

// Zenity is preferred, then kdialog, then xmessage. In every case the whole message is passed as a
// single argument.
TEST(Dialogs, FirstDialogProgramFoundShowsTheTextAsOneArgument) {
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
    // Each case installs a shorter list, so the first program in the preference order is the one
    // left out.
    for (const std::string& program : c.installed) dialogs.Install(program);
    ToolFolder tool;
    tool.WriteGeneralSettings({{"MsgBoxOnError", "1"}});
    const ProcessResult result = tool.Run({}, dialogs.Options());
    EXPECT_EQ(result.standardOutput, "") << "expected " << c.used;
    EXPECT_EQ(dialogs.Calls(), std::vector<std::vector<std::string>>{c.arguments}) << "expected " << c.used;
  }
}

// Whenever no box reaches a person, the message goes to the console instead.
TEST(Dialogs, MessageBoxFallsBackToTheConsoleSoNothingIsLost) {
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
      // Both steps are needed. The erase drops the override set by Options, and the unset removes
      // any DISPLAY the test itself inherited.
      options.environment.erase("DISPLAY");
      options.unsetEnvironment.push_back("DISPLAY");
    }
    // Only WAYLAND_DISPLAY is set here, and the box is still expected to be used.
    if (c.wayland) options.environment["WAYLAND_DISPLAY"] = "wayland-97";
    const ProcessResult result = tool.Run({}, options);
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << c.why;
    EXPECT_EQ(result.standardOutput, c.shownInBox ? "" : kUsage) << c.why;
    // The dialog is called at most once. In the failure cases it is tried once, and the message
    // then goes to the console instead.
    EXPECT_EQ(dialogs.Calls().size(), c.dialogCalled ? 1u : 0u) << c.why;
  }
}

// The ids of the windows titled exactly "Vardocket".
std::vector<std::string> VardocketWindows(const VirtualDisplay& display) {
  return display.Windows("Vardocket");
}

TEST(Dialogs, MessageBoxIsARealDialogThatBlocksUntilClosed) {
  REQUIRE_PROGRAMS("Xvfb", "zenity", "xdotool");
  // Return presses OK and Escape dismisses the box. Either must end the tool with nothing on the
  // console.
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
    // The tool runs on its own thread so the test can watch for the window while the tool blocks.
    // tool is captured by reference and options by copy.
    run = std::async(std::launch::async, [&tool, options] { return tool.Run({}, options); });

    std::vector<std::string> windows;
    // Polls up to 300 times at 100 ms, about 30 s in all, for the dialog window to appear.
    for (int attempt = 0; attempt < 300 && windows.empty(); ++attempt) {
      windows = VardocketWindows(display);
      if (windows.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(windows.empty()) << "no window titled Vardocket appeared";
    // wait_for(0s) returning timeout means the tool is still running, which shows the box blocks
    // it.
    EXPECT_EQ(run.wait_for(0s), std::future_status::timeout) << "the tool ended while its box was open";

    // A key may arrive before the dialog takes input; it is sent again until
    // the box is gone.
    for (int attempt = 0; attempt < 30 && run.wait_for(0s) != std::future_status::ready; ++attempt) {
      // The window is focused first so that the key goes to the dialog and not somewhere else.
      display.Client({"xdotool", "windowfocus", windows.front()});
      display.Client({"xdotool", "key", key});
      run.wait_for(1s);
    }
    ASSERT_EQ(run.wait_for(0s), std::future_status::ready) << "the box did not close on " << key;
    const ProcessResult result = run.get();
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << key;
    EXPECT_EQ(result.standardOutput, "") << "closed with " << key << ", the message must not repeat on the console";
    // The box must be gone once the tool has returned.
    EXPECT_TRUE(VardocketWindows(display).empty()) << key;
  }
}

TEST(Dialogs, DisplayThatCannotBeOpenedSendsTheMessageToTheConsole) {
  REQUIRE_PROGRAMS("zenity");
  // Counts up from 160 until DisplayFree reports a number no server holds. Zenity then cannot open
  // the display, and the usage text must fall back to the console.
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
