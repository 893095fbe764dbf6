// The real binary started the way an unlucky or careless environment starts
// it: something other than a file at its settings path, its output closed or
// unread, no /proc, a connection string that decodes to text with a NUL, a
// misspelt SQLite path. None of these may crash or hang it, and none may
// change the outcome of a call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/connection_string_encoding.h"
#include "support/expected_texts.h"
#include "support/live_databases.h"
#include "support/live_tool_test.h"
#include "support/temp_folder.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr int kKilledByTimeout = 128 + 9;
const std::vector<std::string>& kRegistration = kWorkedExampleRegistration;

// Runs the tool under timeout(1), so a tool that blocks fails the test
// instead of hanging it. The bound is far above any normal run.
ProcessResult RunBounded(const ToolFolder& tool, const std::vector<std::string>& arguments,
                         ProcessOptions options = {}) {
  std::vector<std::string> command = {"-s", "KILL", "120", tool.BinaryPath().string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunTool("/usr/bin/timeout", command, std::move(options));
}

// ---------------------------------------------------------------------------
// Something other than a settings file at the settings path

struct SettingsPathCase {
  const char* name;
  std::function<void(const fs::path& settingsPath)> make;
};

TEST(OddEnvironment, AnythingButARegularFileAtTheSettingsPathActsLikeNoSettingsFile) {
  const SettingsPathCase cases[] = {
      {"folder", [](const fs::path& path) { fs::create_directory(path); }},
      {"FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
      {"link to /dev/urandom", [](const fs::path& path) { fs::create_symlink("/dev/urandom", path); }},
      {"link to a folder", [](const fs::path& path) { fs::create_symlink("/", path); }},
  };
  for (const SettingsPathCase& c : cases) {
    ToolFolder tool;
    c.make(tool.SettingsPath());
    const ProcessResult registration = RunBounded(tool, kRegistration);
    EXPECT_EQ(registration.exitStatus, kFailureExitStatus) << c.name;
    EXPECT_EQ(registration.terminatingSignal, 0) << c.name;
    EXPECT_THAT(registration.standardOutput, StartsWith("Connection String = \nCADODataBase Error\n\tCode = "))
        << c.name;
    const ProcessResult test = RunBounded(tool, {"test"});
    EXPECT_EQ(test.exitStatus, 0) << c.name;
    EXPECT_THAT(test.standardOutput, StartsWith("\nConnection Faild:\n")) << c.name;
  }
}

// ---------------------------------------------------------------------------
// A connection string of an odd shape never shows its password

TEST(OddEnvironment, PasswordIsMaskedWhateverTheConnectionStringsShape) {
  const std::string strings[] = {
      "Database={atk;UID=vd;PWD=s3cr3tpw",
      "Driver={MariaDB Unicode;Server=127.0.0.1;Port=1;UID=vd;Password=s3cr3tpw",
      "DSN=nowhere;UID=vd;PWD={s3cr3tpw;Server=x",
      // A password inside the driver's braced name: the driver manager's
      // "Can't open lib '...'" repeats the name, password and all.
      "Driver={PostgreSQL Unicode;Password=s3cr3tpw};Server=127.0.0.1;Port=1",
      "Driver={MariaDB Unicode;PWD=s3cr3tpw};Server=127.0.0.1;Port=1",
      "Driver={No Such Driver; Pwd = s3cr3tpw }",
      "Driver={No Such Driver;PWD={s3cr3tpw}}}",
  };
  std::vector<std::string> settings;
  for (const std::string& connectionString : strings) {
    settings.push_back(connectionString);
    settings.push_back(EncodeConnectionString(connectionString));
  }
  for (const std::string& connectionString : settings) {
    ToolFolder tool;
    tool.WriteGeneralSettings({{"ConnectionString", connectionString}});
    const ProcessResult registration = RunBounded(tool, kRegistration);
    EXPECT_EQ(registration.exitStatus, kFailureExitStatus) << connectionString;
    EXPECT_THAT(registration.standardOutput, AllOf(StartsWith("Connection String = "), HasSubstr("=****")))
        << connectionString;
    EXPECT_THAT(registration.standardOutput, Not(HasSubstr("s3cr3tpw"))) << connectionString;
    const ProcessResult test = RunBounded(tool, {"test"});
    EXPECT_THAT(test.standardOutput, AllOf(StartsWith("\nConnection Faild:\n"), Not(HasSubstr("s3cr3tpw"))))
        << connectionString;
  }
}

// ---------------------------------------------------------------------------
// Standard output closed, or its reader gone

class OutputTest : public LiveToolTest {
 protected:
  // The detailed log gives every run something to write.
  OutputTest() : LiveToolTest("1") {}

  std::size_t RowCount() const { return database->Query("SELECT FILE_NAME FROM DOCUMENTS_MNG").size(); }
};

TEST_P(OutputTest, RegistrationIsStoredWhenNoMessageCanBeWritten) {
  struct Case {
    const char* name;
    StandardOutputEnd output;
    bool closeInputAndError;
  };
  const Case cases[] = {
      {"reader gone", StandardOutputEnd::kReaderGone, false},
      // The database socket would otherwise take descriptor 1 and get the log.
      {"standard output closed", StandardOutputEnd::kClosed, false},
      {"all three closed", StandardOutputEnd::kClosed, true},
  };
  int file = 0;
  for (const Case& c : cases) {
    ProcessOptions options;
    options.standardOutput = c.output;
    options.closeStandardInputAndError = c.closeInputAndError;
    const std::string fileName = "scan" + std::to_string(++file) + ".pdf";
    const ProcessResult result = RunBounded(tool, {"1", "323", "12345", fileName, "anna", "x", "7"}, options);
    EXPECT_EQ(result.terminatingSignal, 0) << c.name;
    EXPECT_EQ(result.exitStatus, 0) << c.name << "\n" << result.standardError;
    EXPECT_EQ(database->Query("SELECT FILE_NAME FROM DOCUMENTS_MNG WHERE FILE_NAME = '" + fileName + "'").size(), 1u)
        << c.name;
  }
  EXPECT_EQ(RowCount(), 3u);
}

TEST_P(OutputTest, FailureKeepsItsStatusWhenItsMessageIsLost) {
  ProcessOptions options;
  options.standardOutput = StandardOutputEnd::kReaderGone;
  // A rollback of a file that is not registered.
  const ProcessResult result = RunBounded(tool, {"1", "323", "12345", "none.pdf", "/rollback"}, options);
  EXPECT_EQ(result.terminatingSignal, 0);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  const ProcessResult test = RunBounded(tool, {"test"}, options);
  EXPECT_EQ(test.exitStatus, 0);
}

// The decoded connection string may hold a NUL: the detailed log shows it
// whole, and the connection uses the text before it.
TEST_P(OutputTest, DecodedConnectionStringWithANulIsLoggedWholeAndConnectsWithItsFirstPart) {
  const std::string decoded = database->ConnectionString() + std::string(1, '\0') + ";UID=after-the-nul";
  tool.WriteGeneralSettings({{"ConnectionString", EncodeConnectionString(decoded)}, {"DetailedLog", "1"}});
  const ProcessResult result = RunBounded(tool, kRegistration);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  EXPECT_THAT(result.standardOutput,
              AllOf(HasSubstr("\nConnection String: " + decoded + "\n"), HasSubstr("\nOpen ADO Connection OK\n")));
  EXPECT_EQ(RowCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Live, OutputTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

// ---------------------------------------------------------------------------
// No /proc: the tool started by a bare name finds itself through PATH

// True when this process may hide /proc in a mount namespace of a child.
bool CanHideProc() {
  return std::system("unshare -m --propagation private sh -c 'mount -t tmpfs none /proc' >/dev/null 2>&1") == 0;
}

TEST(OddEnvironment, WithoutProcABareNameIsFoundThroughPathNotInTheWorkingDirectory) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer finds the stack's bounds in /proc and reports false
  // errors without it; the unit tests of the look-up cover that build.
  GTEST_SKIP() << "an AddressSanitizer build cannot run without /proc";
#endif
  if (!CanHideProc()) {
    if (LiveDatabasesRequired()) FAIL() << "cannot hide /proc (unshare -m needs root)";
    GTEST_SKIP() << "cannot hide /proc (unshare -m needs root)";
  }
  LiveDatabase database(LiveTargets().front());  // SQLite
  database.CreateDocumentsTable();
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", database.ConnectionString()}});
  // A settings file in the working directory that must not be read: its
  // database does not exist, so the call would fail.
  TempFolder work;
  work.WriteFile("vardocket.ini", GeneralSettings({{"ConnectionString", "Driver=SQLite3;Database=" +
                                                                            (work.Path() / "no" / "x.db").string() +
                                                                            ";NoCreat=1"}}));
  ProcessOptions options;
  options.workingDirectory = work.Path().string();
  options.environment["PATH"] = "/nonexistent:" + tool.Path().string() + ":/usr/bin:/bin";
  const std::string script =
      "mount -t tmpfs none /proc && test ! -e /proc/self/exe && exec vardocket \"$@\"";
  std::vector<std::string> arguments = {"-m", "--propagation", "private", "sh", "-c", script, "sh"};
  arguments.insert(arguments.end(), kRegistration.begin(), kRegistration.end());
  const ProcessResult result = RunTool("/usr/bin/unshare", arguments, options);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_EQ(database.Query("SELECT FILE_NAME FROM DOCUMENTS_MNG").size(), 1u);
}

// ---------------------------------------------------------------------------
// The shipped SQLite connection string never creates a database by mistake

// The SQLite ConnectionString line of the example settings file.
std::string ShippedSqliteConnectionString() {
  std::ifstream file(SchemaDirectory().parent_path() / "packaging" / "vardocket.ini");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("ConnectionString=Driver=SQLite3;", 0) == 0) return line.substr(line.find('=') + 1);
  }
  return {};
}

TEST(OddEnvironment, ShippedSqliteStringFailsOnAMisspeltPathInsteadOfCreatingAFile) {
  const std::string shipped = ShippedSqliteConnectionString();
  ASSERT_THAT(shipped, HasSubstr("NoCreat=1"));
  const std::string shippedPath = "/var/lib/vardocket/documents.db";
  ASSERT_THAT(shipped, HasSubstr(shippedPath));
  LiveDatabase database(LiveTargets().front());  // SQLite
  database.CreateDocumentsTable();
  const auto withPath = [&](const fs::path& path) {
    std::string text = shipped;
    return text.replace(text.find(shippedPath), shippedPath.size(), path.string());
  };
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", withPath(database.DatabaseFile())}});
  EXPECT_EQ(tool.Run({"test"}).standardOutput, "\nConnection OK:\n");
  EXPECT_EQ(tool.Run(kRegistration).exitStatus, 0);

  const fs::path misspelt = database.DatabaseFile().parent_path() / "documets.db";
  tool.WriteGeneralSettings({{"ConnectionString", withPath(misspelt)}});
  EXPECT_THAT(tool.Run({"test"}).standardOutput, StartsWith("\nConnection Faild:\n"));
  const ProcessResult registration = tool.Run(kRegistration);
  EXPECT_EQ(registration.exitStatus, kFailureExitStatus);
  EXPECT_THAT(registration.standardOutput, HasSubstr("CADODataBase Error"));
  EXPECT_FALSE(fs::exists(misspelt));
}

}  // namespace
}  // namespace vardocket::testing
