// The Windows build as a calling application on Windows meets it, run under
// Wine: Vardocket.exe in a folder of its own with Vardocket.ini beside it.
// The tests run on Linux and start each Windows program through `wine`, so
// they see what a Linux parent of Wine sees (exit status -1 as 255); what a
// Windows parent sees comes from a small Windows program that starts the tool
// itself. Rows are checked through the Linux ODBC drivers directly.
//
// Needs: VARDOCKET_WINDOWS_BUILD (the cross-compiled build folder, with the
// test programs in its test-programs/ folder) and WINEPREFIX (a prepared
// prefix); tests/windows/run_wine_tests.sh sets both.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "settings/connection_string_encoding.h"
#include "support/expected_texts.h"
#include "support/json_object.h"
#include "support/live_databases.h"
#include "support/live_test.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/tool_folder.h"
#include "support/virtual_display.h"

namespace vardocket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

fs::path WindowsBuild() {
  const char* folder = std::getenv("VARDOCKET_WINDOWS_BUILD");
  return folder ? fs::path(folder) : fs::path();
}

// Named Vardocket.exe where the build gives the Windows name, else vardocket.exe.
fs::path ToolExe() {
  const fs::path folder = WindowsBuild() / "src" / "driver";
  return fs::exists(folder / "Vardocket.exe") ? folder / "Vardocket.exe" : folder / "vardocket.exe";
}
fs::path ImportExe() { return WindowsBuild() / "src" / "import" / "vardocket-import.exe"; }
fs::path EncoderExe() { return WindowsBuild() / "src" / "encoder" / "vardocket-encode.exe"; }
fs::path ProbeExe() { return WindowsBuild() / "test-programs" / "exit_status_probe.exe"; }

// The path as Windows programs under Wine see it (Wine's drive Z: is /).
std::string WindowsPath(const fs::path& path) {
  std::string windows = "Z:" + fs::absolute(path).string();
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

// `text`'s bytes as upper-case hexadecimal digits, as SQLite's hex() gives them.
std::string HexBytes(const std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex;
}

// Runs a Windows program under Wine, made for scripts like the Linux e2e
// runs: no console pause, no display unless the options give one.
ProcessResult RunUnderWine(const fs::path& program, const std::vector<std::string>& arguments,
                           ProcessOptions options = {}) {
  std::vector<std::string> wineArguments{program.string()};
  wineArguments.insert(wineArguments.end(), arguments.begin(), arguments.end());
  return RunTool("/usr/bin/wine", wineArguments, std::move(options));
}

// The command-line echo that the detailed log shows first.
std::string Echo(const fs::path& program, const std::vector<std::string>& arguments) {
  return CommandLineEcho(WindowsPath(program), arguments);
}

class WineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(ToolExe())) << "no Windows build at " << ToolExe()
                                                << " (set VARDOCKET_WINDOWS_BUILD)";
    ASSERT_NE(std::getenv("WINEPREFIX"), nullptr) << "WINEPREFIX must name a prepared prefix";
  }
};

// A private installation: Vardocket.exe and, when the test writes one, Vardocket.ini.
class WineTool {
 public:
  explicit WineTool(const std::string& name = "Vardocket.exe") : folder(name, ToolExe()) {}
  const ToolFolder& Folder() const { return folder; }
  ProcessResult Run(const std::vector<std::string>& arguments, ProcessOptions options = {}) const {
    return RunUnderWine(folder.BinaryPath(), arguments, std::move(options));
  }

 private:
  ToolFolder folder;
};

// ---------------------------------------------------------------------------
// Arguments, exit status, console

TEST_F(WineTest, WrongCountsGetTheUsageTextAndFailure) {
  WineTool tool;
  const std::vector<std::string> cases[] = {
      {}, {"1"}, {"1", "2"}, {"TEST"}, {"1", "2", "3", "f.pdf", "u", "d", "4", "/rollback"},
  };
  for (const auto& arguments : cases) {
    const ProcessResult result = tool.Run(arguments);
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << DescribeArguments(arguments);
    EXPECT_EQ(result.standardOutput, kUsage) << DescribeArguments(arguments);
  }
}

TEST_F(WineTest, WindowsParentSeesMinusOneAs4294967295AndZeroForTheConnectionTest) {
  WineTool tool;
  const struct {
    std::vector<std::string> arguments;
    std::string exitCode;
  } cases[] = {
      {{}, "exit code 4294967295\n"},
      {{"1", "2"}, "exit code 4294967295\n"},
      {{"test"}, "exit code 0\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{WindowsPath(tool.Folder().BinaryPath())};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = RunUnderWine(ProbeExe(), arguments);
    EXPECT_EQ(result.exitStatus, 0) << DescribeArguments(c.arguments) << result.standardError;
    // The probe's own line follows whatever the tool wrote.
    EXPECT_THAT(result.standardOutput, HasSubstr(c.exitCode)) << DescribeArguments(c.arguments);
  }
}

// LF stays LF (no CR added by the C run time), and '%', quotes, backslashes
// and code-page characters reach standard output as they are.
TEST_F(WineTest, ConsoleOutputIsTheMessagesByteForByte) {
  WineTool tool;
  tool.Folder().WriteGeneralSettings({{"DetailedLog", "1"}});
  const std::vector<std::string> cases[] = {
      {},
      {"100%d.pdf", "%s%n%x", "%%", "a\\nb", "say \"hi\"", "", "9", "8"},
      {"C:\\scans\\", "\t", "%1$s", "'", "\\\"", "x", "y", "end"},
  };
  for (const auto& arguments : cases) {
    const ProcessResult result = tool.Run(arguments);
    EXPECT_EQ(result.standardOutput, Echo(tool.Folder().BinaryPath(), arguments) + kUsage) << DescribeArguments(arguments);
    EXPECT_EQ(result.standardOutput.find('\r'), std::string::npos) << DescribeArguments(arguments);
  }
}

// A character of the ANSI code page arrives as that code page's byte, as a
// Windows program writes it (Wine's code page here is 1252: the locale is
// set by the test script).
TEST_F(WineTest, ArgumentsReachTheConsoleInTheAnsiCodePage) {
  WineTool tool;
  tool.Folder().WriteGeneralSettings({{"DetailedLog", "1"}});
  const ProcessResult result = tool.Run({"caf\xC3\xA9 \xE2\x82\xAC"});
  EXPECT_EQ(result.standardOutput, WindowsPath(tool.Folder().BinaryPath()) + " \"caf\xE9 \x80\"" + kUsage);
}

TEST_F(WineTest, DefaultPauseAfterAConsoleMessageIsFiveSeconds) {
  WineTool tool;
  ProcessOptions options;
  options.unsetEnvironment.push_back("VARDOCKET_PAUSE_MS");
  const ProcessResult result = tool.Run({}, options);
  EXPECT_EQ(result.standardOutput, kUsage);
  EXPECT_GE(result.elapsed, 5000ms);
}

// ---------------------------------------------------------------------------
// Settings file

TEST_F(WineTest, SettingsFileIsTheExecutablesNameWithIniBesideIt) {
  const struct {
    std::string exeName;
    std::string iniName;
  } cases[] = {
      {"Vardocket.exe", "Vardocket.ini"},
      {"prog.old.exe", "prog.old.ini"},
      {"Tool", "Tool.ini"},
  };
  for (const auto& c : cases) {
    WineTool tool(c.exeName);
    tool.Folder().WriteFile(c.iniName, GeneralSettings({{"DetailedLog", "1"}}));
    // Decoys in the working folder: the working folder plays no part.
    TempFolder elsewhere;
    elsewhere.WriteFile("Vardocket.ini", GeneralSettings({{"DetailedLog", "0"}}));
    elsewhere.WriteFile(c.iniName, GeneralSettings({{"DetailedLog", "0"}}));
    ProcessOptions options;
    options.workingDirectory = elsewhere.Path().string();
    const ProcessResult result = tool.Run({}, options);
    EXPECT_EQ(result.standardOutput, Echo(tool.Folder().BinaryPath(), {}) + kUsage) << c.exeName;
  }
}

// A '.' in a folder name never starts the extension, with Windows' own separator.
TEST_F(WineTest, DotInAFolderNameIsNotTakenForTheExtension) {
  TempFolder root;
  const fs::path folder = root.Path() / "my.tools";
  fs::create_directories(folder);
  fs::copy_file(ToolExe(), folder / "Tool");
  {
    std::ofstream settings(folder / "Tool.ini");
    settings << GeneralSettings({{"DetailedLog", "1"}});
  }
  const ProcessResult result = RunUnderWine(folder / "Tool", {});
  EXPECT_EQ(result.standardOutput, Echo(folder / "Tool", {}) + kUsage);
}

// GetModuleFileNameA's buffer grows: a folder path beyond 259 characters
// still leads to the settings file, which the system's profile functions
// cannot open at that length and our own reader then reads.
TEST_F(WineTest, SettingsAreFoundBesideAnExecutableWithALongPath) {
  TempFolder root;
  fs::path folder = root.Path();
  while (folder.string().size() < 300) folder /= std::string(40, 'd');
  fs::create_directories(folder);
  fs::copy_file(ToolExe(), folder / "Vardocket.exe");
  {
    std::ofstream settings(folder / "Vardocket.ini");
    settings << GeneralSettings({{"DetailedLog", "1"}});
  }
  ASSERT_GT(WindowsPath(folder / "Vardocket.exe").size(), 260u);
  const ProcessResult result = RunUnderWine(folder / "Vardocket.exe", {});
  EXPECT_EQ(result.standardOutput, Echo(folder / "Vardocket.exe", {}) + kUsage);
}

TEST_F(WineTest, SettingsFileIsReadThroughTheSystemsProfileReader) {
  const struct {
    std::string settings;
    bool echoed;
  } cases[] = {
      {"[General]\r\nDetailedLog=1\r\n", true},
      {"[ general ]\r\n  detailedlog = 0x10 \r\n", true},
      {"[General]\nDetailedLog=-1\n", true},
      {"[General]\nDetailedLog=\"1\"\n", true},
      {"[General]\nDetailedLog=0\n", false},
      {"[General]\nDetailedLog=\n", false},
      {"[Other]\nDetailedLog=1\n", false},
      {"DetailedLog=1\n[General]\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    WineTool tool;
    tool.Folder().WriteSettings(c.settings);
    const ProcessResult result = tool.Run({});
    const std::string expected = (c.echoed ? Echo(tool.Folder().BinaryPath(), {}) : "") + kUsage;
    EXPECT_EQ(result.standardOutput, expected) << "settings: " << c.settings;
  }
}

// ---------------------------------------------------------------------------
// Message box

// Ends the prefix's wineserver and every Wine process with it. Wine keeps the
// display it started with for as long as its server runs, so a run that is
// to show a window on a display of its own needs a server started afresh,
// and the runs after it one that knows nothing of that display.
void RestartWineServer() { RunProcess({"/usr/bin/wineserver", "-k"}); }

class FreshWineServer {
 public:
  FreshWineServer() { RestartWineServer(); }
  ~FreshWineServer() { RestartWineServer(); }
  FreshWineServer(const FreshWineServer&) = delete;
  FreshWineServer& operator=(const FreshWineServer&) = delete;
};

TEST_F(WineTest, MsgBoxOnErrorOpensAMessageBoxCaptionedVardocketThatBlocksUntilClosed) {
  WineTool tool;
  tool.Folder().WriteGeneralSettings({{"MsgBoxOnError", "1"}});
  std::future<ProcessResult> run;
  VirtualDisplay display(170, 270);
  ASSERT_TRUE(display.Running()) << "Xvfb did not start";
  // Goes first of all should the test stop early, ending the tool with its box.
  FreshWineServer server;
  ProcessOptions options;
  options.environment["DISPLAY"] = display.Name();
  run = std::async(std::launch::async, [&tool, options] { return tool.Run({}, options); });

  std::vector<std::string> windows;
  // Wine's first window on a display takes a while: up to a minute.
  for (int attempt = 0; attempt < 600 && windows.empty(); ++attempt) {
    windows = display.Windows("Vardocket");
    if (windows.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(windows.empty()) << "no window titled Vardocket appeared";
  EXPECT_EQ(run.wait_for(0s), std::future_status::timeout) << "the tool ended while its box was open";

  // A key may arrive before the box takes input; it is sent again until the box is gone.
  for (int attempt = 0; attempt < 30 && run.wait_for(0s) != std::future_status::ready; ++attempt) {
    display.Client({"/usr/bin/xdotool", "windowactivate", windows.front()});
    display.Client({"/usr/bin/xdotool", "key", "Return"});
    run.wait_for(1s);
  }
  ASSERT_EQ(run.wait_for(0s), std::future_status::ready) << "the box did not close on Return";
  const ProcessResult result = run.get();
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_EQ(result.standardOutput, "") << "the message must not repeat on the console";
}

// ---------------------------------------------------------------------------
// The main job through Wine's ODBC, which hands the calls to the Linux driver
// manager and drivers.

class WineRegistrationTest : public LiveTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(ToolExe())) << "no Windows build at " << ToolExe();
    LiveTest::SetUp();
    if (SetUpStopped()) return;
    WriteSettings(database->ConnectionString());
  }

  void WriteSettings(const std::string& connectionString, const std::string& detailedLog = "0") {
    tool.Folder().WriteGeneralSettings({{"ConnectionString", connectionString}, {"DetailedLog", detailedLog}});
  }

  std::vector<SqlRow> Rows() const {
    return database->Query("SELECT FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, RMRK "
                           "FROM DOCUMENTS_MNG ORDER BY FILE_NAME");
  }

  WineTool tool;
};

const std::vector<std::string>& kRegistration = kWorkedExampleRegistration;
const std::vector<std::string>& kRollback = kWorkedExampleRollback;

TEST_P(WineRegistrationTest, RegisterAgainRollBackAndRollBackAgain) {
  const ProcessResult first = tool.Run(kRegistration);
  EXPECT_EQ(first.exitStatus, 0) << first.standardOutput;
  EXPECT_EQ(first.standardOutput, "");
  EXPECT_THAT(Rows(), ElementsAre(ElementsAre("1", "323", "0000123450007", "scan.pdf", "anna", "invoice copy")));

  const ProcessResult again = tool.Run(kRegistration);
  EXPECT_EQ(again.exitStatus, 0) << again.standardOutput;
  EXPECT_EQ(Rows().size(), 1u);

  const ProcessResult removed = tool.Run(kRollback);
  EXPECT_EQ(removed.exitStatus, 0) << removed.standardOutput;
  EXPECT_EQ(removed.standardOutput, "");
  EXPECT_THAT(Rows(), IsEmpty());

  const ProcessResult nothing = tool.Run(kRollback);
  EXPECT_EQ(nothing.exitStatus, kFailureExitStatus);
  EXPECT_THAT(nothing.standardOutput, StartsWith("Error in query, no records Affected from query:\nDELETE FROM "));
}

// vardocket-import.exe beside Vardocket.exe reads Vardocket.ini and gives each
// record the outcome of its Vardocket.exe call. Its file is UTF-8, as on Linux.
TEST_P(WineRegistrationTest, ImportReadsTheToolsSettingsAndTellsEveryRecord) {
  fs::copy_file(ImportExe(), tool.Folder().Path() / "vardocket-import.exe");
  tool.Folder().WriteFile("in.csv",
                          "FirmCode,DocType,DocNumber,FileName,UserName,Description,LineNumber\r\n"
                          "1,323,12345,scan.pdf,anna,invoice copy,7\r\n"
                          "1,323,12345,scan.pdf,anna,again,7\r\n"
                          "1,abc,1,x.pdf\r\n"
                          "2,17,A-1,\"caf\xC3\xA9 \"\"q\"\".pdf\",bert,\"two\r\nlines\",\r\n");
  const ProcessResult run =
      RunUnderWine(tool.Folder().Path() / "vardocket-import.exe",
                   {"--report", WindowsPath(tool.Folder().Path() / "report.csv"),
                    WindowsPath(tool.Folder().Path() / "in.csv")});
  EXPECT_EQ(run.exitStatus, 1) << run.standardOutput << run.standardError;
  EXPECT_THAT(run.standardOutput, HasSubstr("4 records in "));
  EXPECT_THAT(run.standardOutput, HasSubstr("2 registered, 1 already registered, 1 failed"));
  std::ifstream report(tool.Folder().Path() / "report.csv", std::ios::binary);
  const std::string reportText((std::istreambuf_iterator<char>(report)), {});
  EXPECT_EQ(reportText,
            "record,outcome,message\r\n1,registered,\r\n2,already registered,\r\n"
            "3,failed,\"DocType is not a number: \"\"abc\"\"\"\r\n4,registered,\r\n");
  EXPECT_THAT(Rows(), ElementsAre(ElementsAre("2", "17", "A-1", "caf\xC3\xA9 \"q\".pdf", "bert", "two\r\nlines"),
                                  ElementsAre("1", "323", "0000123450007", "scan.pdf", "anna", "invoice copy")));
}

// The import's file is UTF-8 on Windows as on Linux, whatever the ANSI code
// page (1252 here): characters of the code page, beyond it and beyond the BMP
// reach the database as themselves. A field that is no UTF-8 fails on its
// own, never stored with a replacement character, and the records around it
// are done.
TEST_P(WineRegistrationTest, ImportTakesItsFileAsUtf8WhateverTheAnsiCodePage) {
  fs::copy_file(ImportExe(), tool.Folder().Path() / "vardocket-import.exe");
  const struct {
    std::string record;  // FirmCode..Description, as the file holds them
    std::string outcome;
    std::vector<std::string> stored;  // FILE_NAME, USER_NAME, RMRK; empty when the record fails
  } cases[] = {
      {"1,323,1,M\xC3\xBCller.pdf,j\xC3\xBCrgen,Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "registered",
       {"M\xC3\xBCller.pdf", "j\xC3\xBCrgen", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"}},
      {"1,323,2,\xE6\x8A\xA5\xE5\x91\x8A.pdf,\xE7\x8E\x8B,\xE5\xB9\xB4\xE5\xBA\xA6", "registered",
       {"\xE6\x8A\xA5\xE5\x91\x8A.pdf", "\xE7\x8E\x8B", "\xE5\xB9\xB4\xE5\xBA\xA6"}},
      // A byte of code page 1252 (é) where UTF-8 is due.
      {"1,323,3,caf\xE9.pdf,anna,x", "failed,FileName is not UTF-8 text; the file must be saved as UTF-8", {}},
      {"1,323,4,\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E.pdf,anna,\xF0\x9F\x93\x8E", "registered",
       {"\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E.pdf", "anna", "\xF0\x9F\x93\x8E"}},
      // A character cut short: the first two bytes of "€".
      {"1,323,5,cut.pdf,anna,\xE2\x82", "failed,Description is not UTF-8 text; the file must be saved as UTF-8", {}},
      {"1,323,6,last.pdf,\xC3\xA5sa,fin", "registered", {"last.pdf", "\xC3\xA5sa", "fin"}},
  };
  std::string csv = "\xEF\xBB\xBF" "FirmCode,DocType,DocNumber,FileName,UserName,Description\r\n";
  std::string expectedReport = "record,outcome,message\r\n";
  std::vector<::testing::Matcher<SqlRow>> expectedRows;
  std::string expectedHex;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    csv += cases[i].record + "\r\n";
    expectedReport += std::to_string(i + 1) + "," + cases[i].outcome + (cases[i].stored.empty() ? "" : ",") + "\r\n";
    if (cases[i].stored.empty()) continue;
    const std::vector<std::string>& stored = cases[i].stored;
    expectedRows.push_back(ElementsAre(stored[0], stored[1], stored[2]));
    expectedHex += HexBytes(stored[0]) + " " + HexBytes(stored[1]) + " " + HexBytes(stored[2]) + "\n";
  }
  tool.Folder().WriteFile("in.csv", csv);
  const ProcessResult run =
      RunUnderWine(tool.Folder().Path() / "vardocket-import.exe",
                   {"--report", WindowsPath(tool.Folder().Path() / "report.csv"),
                    WindowsPath(tool.Folder().Path() / "in.csv")});
  EXPECT_EQ(run.exitStatus, 1) << run.standardOutput << run.standardError;
  EXPECT_THAT(run.standardOutput, HasSubstr("4 registered, 0 already registered, 2 failed")) << run.standardError;
  std::ifstream report(tool.Folder().Path() / "report.csv", std::ios::binary);
  const std::string reportText((std::istreambuf_iterator<char>(report)), {});
  EXPECT_EQ(reportText, expectedReport);
  EXPECT_THAT(database->Query("SELECT FILE_NAME, USER_NAME, RMRK FROM DOCUMENTS_MNG"),
              ::testing::UnorderedElementsAreArray(expectedRows));
  if (!database->DatabaseFile().empty()) {
    // The bytes in the database file itself, as sqlite3 reads them: no driver between.
    const ProcessResult stored =
        RunProcess({"/usr/bin/sqlite3", database->DatabaseFile().string(),
                    "SELECT hex(FILE_NAME) || ' ' || hex(USER_NAME) || ' ' || hex(RMRK) "
                    "FROM DOCUMENTS_MNG ORDER BY ENT_CODE_VAL"});
    EXPECT_EQ(stored.exitStatus, 0) << stored.standardError;
    EXPECT_EQ(stored.standardOutput, expectedHex);
  }
}

// The import's arguments are taken from the wide command line: a file, a
// report and a settings file whose paths the ANSI code page (1252 here)
// cannot spell still open. Such a settings path is read by our own reader.
TEST_P(WineRegistrationTest, ImportOpensPathsTheAnsiCodePageCannotSpell) {
  const fs::path folder = tool.Folder().Path() / "donn\xC3\xA9" "es \xE6\x8A\xA5\xE5\x91\x8A";  // "données 报告"
  fs::create_directories(folder);
  fs::copy_file(ImportExe(), tool.Folder().Path() / "vardocket-import.exe");
  // Only the settings file named on the command line leads to the database.
  WriteSettings("Driver={No Such Driver};Database=none");
  const fs::path settings = folder / "r\xC3\xA9glages \xE8\xAE\xBE\xE7\xBD\xAE.ini";
  const fs::path input = folder / "liste \xE2\x84\x96\xF0\x9F\x98\x80.csv";  // "liste №😀.csv"
  const fs::path reportPath = folder / "rapport \xE6\x8A\xA5\xE5\x91\x8A.csv";
  {
    std::ofstream file(settings, std::ios::binary);
    file << GeneralSettings({{"ConnectionString", database->ConnectionString()}});
  }
  {
    std::ofstream file(input, std::ios::binary);
    file << "1,323,1,M\xC3\xBCller.pdf,anna,x\r\n";
  }
  const ProcessResult run =
      RunUnderWine(tool.Folder().Path() / "vardocket-import.exe",
                   {"--settings", WindowsPath(settings), "--report", WindowsPath(reportPath), WindowsPath(input)});
  EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
  EXPECT_THAT(run.standardOutput, HasSubstr("1 registered, 0 already registered, 0 failed")) << run.standardError;
  std::ifstream report(reportPath, std::ios::binary);
  const std::string reportText((std::istreambuf_iterator<char>(report)), {});
  EXPECT_EQ(reportText, "record,outcome,message\r\n1,registered,\r\n");
  EXPECT_THAT(database->Query("SELECT FILE_NAME FROM DOCUMENTS_MNG"), ElementsAre(ElementsAre("M\xC3\xBCller.pdf")));
}

// The settings file stays in the ANSI code page (1252 here), as Vardocket.exe
// reads it, while the import's texts are UTF-8: its connection string, plain
// or encoded, is converted on the way and leads to a database whose name holds
// a character of that code page. NoCreat=1 keeps a wrongly converted name from
// making a new database.
TEST_F(WineTest, ImportTakesTheSettingsFileInTheAnsiCodePage) {
  const LiveTarget sqlite = LiveTargets().front();
  ASSERT_EQ(sqlite.name, "SQLite");
  LiveDatabase database(sqlite);
  database.CreateDocumentsTable();
  WineTool tool;
  fs::copy_file(ImportExe(), tool.Folder().Path() / "vardocket-import.exe");
  // The same database under a name with "é".
  const fs::path linked = tool.Folder().Path() / "caf\xC3\xA9.db";
  fs::create_hard_link(database.DatabaseFile(), linked);
  std::string ansiPath = linked.string();
  ansiPath.replace(ansiPath.find("\xC3\xA9"), 2, "\xE9");
  const std::string connectionString = "Driver=SQLite3;Database=" + ansiPath + ";NoCreat=1";
  const struct {
    std::string name;
    std::string value;
  } cases[] = {
      {"plain", connectionString},
      {"encoded", EncodeConnectionString(connectionString)},
  };
  for (const auto& c : cases) {
    tool.Folder().WriteGeneralSettings({{"ConnectionString", c.value}});
    const fs::path input = tool.Folder().WriteFile(c.name + ".csv", "1,323,1," + c.name + ".pdf\r\n");
    const ProcessResult run = RunUnderWine(tool.Folder().Path() / "vardocket-import.exe", {WindowsPath(input)});
    EXPECT_EQ(run.exitStatus, 0) << c.name << "\n" << run.standardOutput << run.standardError;
    EXPECT_THAT(database.Query("SELECT FILE_NAME FROM DOCUMENTS_MNG WHERE FILE_NAME = '" + c.name + ".pdf'"),
                ElementsAre(ElementsAre(c.name + ".pdf")))
        << c.name;
  }
}

// The report never writes over the file being imported, whatever name leads
// to it (compared by the file's identity, here through a hard link), and is
// put in place only when the run ends: a run that never starts leaves last
// run's report. A folder named as the settings file cannot be read.
TEST_F(WineTest, ImportReportNeverWritesOverItsInputAndIsPutInPlaceAtTheEnd) {
  const LiveTarget sqlite = LiveTargets().front();
  LiveDatabase database(sqlite);
  database.CreateDocumentsTable();
  WineTool tool;
  const fs::path import = tool.Folder().Path() / "vardocket-import.exe";
  fs::copy_file(ImportExe(), import);
  tool.Folder().WriteGeneralSettings({{"ConnectionString", database.ConnectionString()}});
  const std::string records = "1,323,1,a.pdf\r\n1,323,x,b.pdf\r\n";
  const fs::path input = tool.Folder().WriteFile("in.csv", records);
  fs::create_hard_link(input, tool.Folder().Path() / "hard.csv");
  for (const fs::path& report : {input, tool.Folder().Path() / "hard.csv"}) {
    const ProcessResult refused = RunUnderWine(import, {"--report", WindowsPath(report), WindowsPath(input)});
    EXPECT_EQ(refused.exitStatus, 2) << report;
    EXPECT_THAT(refused.standardError, HasSubstr(" is the input file; it is left as it is")) << report;
    EXPECT_EQ(ReadWholeFile(input), records);
  }
  EXPECT_THAT(database.Query("SELECT COUNT(*) FROM DOCUMENTS_MNG"), ElementsAre(ElementsAre("0")));

  const fs::path report = tool.Folder().WriteFile("report.csv", "last run\r\n");
  const fs::path broken = tool.Folder().WriteFile("broken.ini", "[General]\r\nConnectionString=Driver={No Such}\r\n");
  const ProcessResult notStarted = RunUnderWine(
      import, {"--settings", WindowsPath(broken), "--report", WindowsPath(report), WindowsPath(input)});
  EXPECT_EQ(notStarted.exitStatus, 2);
  EXPECT_EQ(ReadWholeFile(report), "last run\r\n");
  const ProcessResult run = RunUnderWine(import, {"--report", WindowsPath(report), WindowsPath(input)});
  EXPECT_EQ(run.exitStatus, 1) << run.standardError;
  EXPECT_EQ(ReadWholeFile(report),
            "record,outcome,message\r\n1,registered,\r\n2,failed,\"DocNumber is not a number: \"\"x\"\"\"\r\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tool.Folder().Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("Vardocket.exe", "Vardocket.ini", "broken.ini", "hard.csv", "in.csv", "report.csv",
                                 "vardocket-import.exe"));

  fs::create_directory(tool.Folder().Path() / "folder.ini");
  const ProcessResult folderSettings =
      RunUnderWine(import, {"--settings", WindowsPath(tool.Folder().Path() / "folder.ini"), WindowsPath(input)});
  EXPECT_EQ(folderSettings.exitStatus, 2);
  EXPECT_THAT(folderSettings.standardError, HasSubstr("cannot read the settings file "));
}

// Ctrl-C (Wine turns the SIGINT sent to it into the console's Ctrl-C) lets
// the batch under way finish; the run tells every record and ends with
// STATUS_CONTROL_C_EXIT, of which a Linux parent of Wine sees the low byte.
TEST_F(WineTest, ImportStoppedByCtrlCEndsCleanly) {
  const LiveTarget sqlite = LiveTargets().front();
  LiveDatabase database(sqlite);
  database.CreateDocumentsTable();
  WineTool tool;
  const fs::path import = tool.Folder().Path() / "vardocket-import.exe";
  fs::copy_file(ImportExe(), import);
  tool.Folder().WriteGeneralSettings({{"ConnectionString", database.ConnectionString()}});
  constexpr long kRecords = 300000;
  std::string csv;
  for (long i = 0; i < kRecords; ++i) csv += "1,323," + std::to_string(i) + ",c" + std::to_string(i) + ".pdf\r\n";
  const fs::path input = tool.Folder().WriteFile("in.csv", csv);
  const fs::path report = tool.Folder().Path() / "report.csv";
  ProcessOptions options;
  options.environment.emplace("VARDOCKET_PAUSE_MS", "0");
  RunningProcess running({"/usr/bin/wine", import.string(), "--batch-size", "2000", "--report", WindowsPath(report),
                          WindowsPath(input)},
                         options);
  const auto rows = [&] { return std::stol(*database.Query("SELECT COUNT(*) FROM DOCUMENTS_MNG").at(0).at(0)); };
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (rows() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import never committed a batch";
    std::this_thread::sleep_for(5ms);
  }
  running.Signal(SIGINT);
  const std::optional<ProcessResult> stopped = running.WaitFor(120s);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->exitStatus, 0x3A) << stopped->standardError;  // 0xC000013A
  EXPECT_THAT(stopped->standardError, HasSubstr("vardocket-import: stopped by Ctrl-C after the batch under way"));
  const long done = rows();
  EXPECT_LT(done, kRecords);
  EXPECT_THAT(stopped->standardOutput,
              HasSubstr(std::to_string(done) + " registered, 0 already registered, 0 failed, " +
                        std::to_string(kRecords - done) + " not reached"));
  const std::string reportText = ReadWholeFile(report);
  EXPECT_EQ(std::count(reportText.begin(), reportText.end(), '\n'), kRecords + 1);
}

TEST_P(WineRegistrationTest, DetailedLogShowsTheStepsInOrder) {
  WriteSettings(database->ConnectionString(), "1");
  const ProcessResult result = tool.Run(kRegistration);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput,
            Echo(tool.Folder().BinaryPath(), kRegistration) + "\nConnection String: " + database->ConnectionString() +
                "\n" + "\nOpen ADO Connection OK\n" +
                "Quary:" + kWorkedExampleInsert + "\n");
}

// Texts go from the ANSI code page (1252 here) to UTF-16 through ODBC's wide
// entry points; the Linux driver manager hands them on as UTF-8, so the row
// holds the same characters, quotes and backslashes included.
TEST_P(WineRegistrationTest, TextsKeepTheirCharactersOnTheWayToTheDatabase) {
  const struct {
    std::string argument;  // as the Linux side passes it (UTF-8)
    std::string stored;    // as the database holds it (UTF-8)
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC.pdf", "caf\xC3\xA9 \xE2\x82\xAC.pdf"},
      {"C:\\scans\\it's.pdf", "C:\\scans\\it's.pdf"},
      {"100% \"done\".pdf", "100% \"done\".pdf"},
      // Bound as wide texts: no quote, backslash, placeholder or escape
      // clause in them means anything to a driver or server.
      {"x\\', NULL, NULL, NULL); DROP TABLE canary; --", "x\\', NULL, NULL, NULL); DROP TABLE canary; --"},
      {"c:\\temp\\scan.pdf", "c:\\temp\\scan.pdf"},
      {"? {fn UCASE('x')} $$ -- /*.pdf", "? {fn UCASE('x')} $$ -- /*.pdf"},
  };
  for (const auto& c : cases) {
    const ProcessResult result = tool.Run({"1", "323", "12345", c.argument, "j\xC3\xBCrgen"});
    EXPECT_EQ(result.exitStatus, 0) << c.argument << "\n" << result.standardOutput;
    const auto rows = database->Query("SELECT FILE_NAME, USER_NAME FROM DOCUMENTS_MNG WHERE FILE_NAME = " +
                                      QuoteSqlText(c.stored));
    EXPECT_THAT(rows, ElementsAre(ElementsAre(c.stored, "j\xC3\xBCrgen"))) << c.argument;
  }
}

TEST_P(WineRegistrationTest, ConnectionTestAndEncodedConnectionString) {
  const ProcessResult plain = tool.Run({"test"});
  EXPECT_EQ(plain.exitStatus, 0);
  EXPECT_EQ(plain.standardOutput, "\nConnection OK:\n");

  // The Windows encoder, fed on standard input as a script would.
  ProcessOptions options;
  options.standardInput = database->ConnectionString() + "\r\n";
  ProcessResult encoded = RunUnderWine(EncoderExe(), {}, options);
  ASSERT_EQ(encoded.exitStatus, 0);
  std::string line = encoded.standardOutput;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  EXPECT_EQ(line, EncodeConnectionString(database->ConnectionString()));
  WriteSettings(line);
  EXPECT_EQ(tool.Run({"test"}).standardOutput, "\nConnection OK:\n");
  EXPECT_EQ(tool.Run(kRegistration).exitStatus, 0);
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_P(WineRegistrationTest, FailuresNameTheCodeItsMeaningAndTheLastSystemError) {
  database->Execute("DROP TABLE DOCUMENTS_MNG");
  const ProcessResult missingTable = tool.Run(kRegistration);
  EXPECT_EQ(missingTable.exitStatus, kFailureExitStatus);
  EXPECT_THAT(missingTable.standardOutput, AllOf(HasSubstr("CADODataBase Error"), HasSubstr("\tCode meaning = ")))
      << missingTable.standardOutput;
  // Codes of the data-access facility have no system text: the fallback names them.
  if (GetParam().name != "SQLite") {
    EXPECT_THAT(missingTable.standardOutput,
                AllOf(HasSubstr("\tCode = 80040e37\n"), HasSubstr("\tCode meaning = IDispatch error #3127\n")));
  }

  WriteSettings("Driver={No Such Driver};Database=none");
  const ProcessResult failedTest = tool.Run({"test"});
  EXPECT_EQ(failedTest.exitStatus, 0);
  EXPECT_THAT(failedTest.standardOutput,
              AllOf(StartsWith("\nConnection Faild:\nConnection String = "), HasSubstr("\nGetLastError = ")));
}

// ---------------------------------------------------------------------------
// The audit log under Wine: the file through FILE_APPEND_DATA, the
// Application event log through ReportEventW. Wine's event log takes every
// event and keeps none; its eventlog debug channel shows each event's type
// (trace for information, err for an error) and its text, which is what these
// tests read.

// The events that the Wine debug output `text` shows ReportEventW getting:
// the channel's class ("trace" or "err") and the text as Wine printed it
// (its escapes undone; Wine cuts long texts short).
struct TracedEvent {
  std::string level;
  std::string text;
};

std::vector<TracedEvent> TracedEvents(const std::string& text) {
  std::vector<TracedEvent> events;
  static const std::regex event(R"((trace|err):eventlog:ReportEventW L")");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), event); it != std::sregex_iterator(); ++it) {
    TracedEvent traced;
    traced.level = (*it)[1].str();
    std::u16string wide;
    for (std::size_t pos = static_cast<std::size_t>(it->position(0) + it->length(0)); pos < text.size(); ++pos) {
      const char c = text[pos];
      if (c == '"') break;
      if (c != '\\' || pos + 1 >= text.size()) {
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
        continue;
      }
      const char escape = text[++pos];
      if (escape == 'n') wide += u'\n';
      else if (escape == 'r') wide += u'\r';
      else if (escape == 't') wide += u'\t';
      else if (std::isxdigit(static_cast<unsigned char>(escape)) && pos + 3 < text.size()) {
        wide += static_cast<char16_t>(std::stoul(text.substr(pos, 4), nullptr, 16));
        pos += 3;
      } else {
        wide += static_cast<char16_t>(escape);
      }
    }
    for (const char16_t unit : wide) {  // to UTF-8 (no surrogates in these lines)
      if (unit < 0x80) {
        traced.text += static_cast<char>(unit);
      } else if (unit < 0x800) {
        traced.text += static_cast<char>(0xC0 | (unit >> 6));
        traced.text += static_cast<char>(0x80 | (unit & 0x3F));
      } else {
        traced.text += static_cast<char>(0xE0 | (unit >> 12));
        traced.text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        traced.text += static_cast<char>(0x80 | (unit & 0x3F));
      }
    }
    events.push_back(traced);
  }
  return events;
}

TEST_P(WineRegistrationTest, AuditLogLineOfEachCallInUtf8AndInTheEventLog) {
  // SQLite ignores a password, so one is added that must never be logged.
  std::string connection = database->ConnectionString();
  if (GetParam().name == "SQLite") connection += ";PWD=hunter2x";
  std::smatch password;
  ASSERT_TRUE(std::regex_search(connection, password, std::regex(R"((?:^|;)(?:PWD|Password)=([^;]+))", std::regex::icase)))
      << connection;
  tool.Folder().WriteGeneralSettings({{"ConnectionString", connection}, {"LogFile", "audit.log"}, {"SystemLog", "1"}});
  // Passed from Linux as UTF-8, taken by Vardocket.exe in code page 1252.
  const std::vector<std::string> registration = {"1", "323", "12345", "caf\xC3\xA9 \xE2\x82\xAC.pdf", "j\xC3\xBCrgen",
                                                 "x", "7"};
  const std::vector<std::string> rollback = {"1", "323", "12345", "caf\xC3\xA9 \xE2\x82\xAC.pdf", "j\xC3\xBCrgen",
                                             "/rollback", "7"};
  const struct {
    std::vector<std::string> arguments;
    std::string outcome;
    std::string level;
  } calls[] = {
      {registration, "registered", "trace"},
      {registration, "already registered", "trace"},
      {rollback, "rolled back", "trace"},
      {rollback, "not found", "err"},
      {{"test"}, "connection ok", "trace"},
      {{"1"}, "usage", "err"},
  };
  ProcessOptions options;
  options.environment["WINEDEBUG"] = "-all,+eventlog";
  std::vector<std::string> traced;
  for (const auto& call : calls) {
    const ProcessResult result = tool.Run(call.arguments, options);
    const std::vector<TracedEvent> events = TracedEvents(result.standardError);
    ASSERT_THAT(events, SizeIs(1)) << call.outcome << ":\n" << result.standardError;
    EXPECT_EQ(events[0].level, call.level) << call.outcome;
    traced.push_back(events[0].text);
  }
  const std::string contents = ReadWholeFile(tool.Folder().Path() / "audit.log");
  const std::vector<std::string> lines = SplitLines(contents);
  ASSERT_THAT(lines, SizeIs(std::size(calls))) << contents;
  EXPECT_EQ(contents.find('\r'), std::string::npos);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto line = ParseJsonObject(lines[i]);
    ASSERT_TRUE(line) << lines[i];
    EXPECT_EQ(TextMember(*line, "outcome"), calls[i].outcome) << lines[i];
    EXPECT_TRUE(std::regex_match(TextMember(*line, "time"),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
        << lines[i];
    // The event's text is the line (as far as Wine prints it).
    EXPECT_GE(traced[i].size(), std::min<std::size_t>(lines[i].size(), 150)) << traced[i];
    EXPECT_EQ(lines[i].substr(0, traced[i].size()), traced[i]) << "event " << i;
  }
  // The code page's characters come out as UTF-8.
  EXPECT_EQ(TextMember(*ParseJsonObject(lines[0]), "file"), "caf\xC3\xA9 \xE2\x82\xAC.pdf");
  EXPECT_EQ(TextMember(*ParseJsonObject(lines[0]), "user"), "j\xC3\xBCrgen");
  EXPECT_THAT(contents, ::testing::Not(HasSubstr(password[1].str())));
}

// Callers at once, each appending with one WriteFile: every line whole.
TEST_F(WineTest, AuditLogLinesOfCallsAtOnceStayWhole) {
  const LiveTarget sqlite = LiveTargets().front();
  LiveDatabase database(sqlite);
  database.CreateDocumentsTable();
  WineTool tool;
  tool.Folder().WriteGeneralSettings({{"ConnectionString", database.ConnectionString()}, {"LogFile", "audit.log"}});
  constexpr int kCallers = 12;
  std::latch start(kCallers);
  std::vector<std::future<ProcessResult>> results;
  for (int caller = 0; caller < kCallers; ++caller) {
    results.push_back(std::async(std::launch::async, [&, caller] {
      start.arrive_and_wait();
      return tool.Run({"1", "323", std::to_string(caller), "f" + std::to_string(caller) + ".pdf",
                       std::string(500 + caller, 'u')});
    }));
  }
  for (auto& result : results) EXPECT_EQ(result.get().exitStatus, 0);
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(tool.Folder().Path() / "audit.log"));
  ASSERT_THAT(lines, SizeIs(kCallers));
  std::set<std::string> files;
  for (const std::string& text : lines) {
    const auto line = ParseJsonObject(text);
    ASSERT_TRUE(line) << text;
    const std::string file = TextMember(*line, "file");
    EXPECT_EQ(TextMember(*line, "user"), std::string(500 + std::stoi(file.substr(1)), 'u')) << text;
    files.insert(file);
  }
  EXPECT_EQ(files.size(), static_cast<std::size_t>(kCallers));
}

// A log that cannot be opened (a folder, a missing folder) changes nothing.
TEST_F(WineTest, AuditLogThatCannotBeWrittenChangesNothing) {
  const LiveTarget sqlite = LiveTargets().front();
  LiveDatabase database(sqlite);
  database.CreateDocumentsTable();
  WineTool tool;
  fs::create_directory(tool.Folder().Path() / "folder");
  int file = 0;
  for (const std::string logFile : {"folder", "missing\\audit.log"}) {
    tool.Folder().WriteGeneralSettings({{"ConnectionString", database.ConnectionString()}, {"LogFile", logFile}});
    const ProcessResult result = tool.Run({"1", "323", "1", "f" + std::to_string(file++) + ".pdf"});
    EXPECT_EQ(result.exitStatus, 0) << logFile << ": " << result.standardOutput;
    EXPECT_EQ(result.standardOutput, "") << logFile;
  }
  EXPECT_FALSE(fs::exists(tool.Folder().Path() / "missing"));
  EXPECT_EQ(database.Query("SELECT COUNT(*) FROM DOCUMENTS_MNG").at(0).at(0), "2");
}

INSTANTIATE_TEST_SUITE_P(Live, WineRegistrationTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

}  // namespace
}  // namespace vardocket::testing
