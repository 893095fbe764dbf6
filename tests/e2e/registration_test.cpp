// The main job as a calling application meets it: the real binary in a folder
// of its own with its settings file, run as a process against a real database
// through the real ODBC driver, one table of cases for each database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/connection_string_encoding.h"
#include "support/expected_texts.h"
#include "support/live_databases.h"
#include "support/live_tool_test.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const std::vector<std::string>& kRegistration = kWorkedExampleRegistration;
const std::vector<std::string>& kRollback = kWorkedExampleRollback;
constexpr const char* kColumns = "FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, RMRK";

// The database's own idea of the current local time, as the tool's SYSDATE stores it.
std::string CurrentTimeQuery(const LiveTarget& target) {
  if (target.name == "SQLite") return "SELECT datetime('now','localtime')";
  if (target.name == "MariaDB") return "SELECT SYSDATE()";
  return "SELECT LOCALTIMESTAMP(0)";
}

std::optional<std::time_t> ParseTimestamp(const std::string& text) {
  std::tm parts{};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                  &parts.tm_min, &parts.tm_sec) != 6) {
    return std::nullopt;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return timegm(&parts);
}

class RegistrationTest : public LiveToolTest {
 protected:
  std::vector<SqlRow> Rows() const {
    return database->Query(std::string("SELECT ") + kColumns + " FROM DOCUMENTS_MNG ORDER BY FILE_NAME");
  }

  // The connection string with a password that must never be shown.
  std::string WithPassword(const std::string& connectionString) const {
    return GetParam().name == "SQLite" ? connectionString + ";PWD=hunter2" : connectionString;
  }
};

TEST_P(RegistrationTest, NewFileIsStoredWithItsColumnsAndCurrentTime) {
  const ProcessResult result = tool.Run(kRegistration);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_THAT(Rows(), ElementsAre(ElementsAre("1", "323", "0000123450007", "scan.pdf", "anna", "invoice copy")));

  const auto stored = database->Query("SELECT LAST_UPD_DATE FROM DOCUMENTS_MNG");
  const auto now = database->Query(CurrentTimeQuery(GetParam()));
  ASSERT_TRUE(stored.at(0).at(0).has_value());
  const auto storedTime = ParseTimestamp(*stored.at(0).at(0));
  const auto nowTime = ParseTimestamp(*now.at(0).at(0));
  ASSERT_TRUE(storedTime && nowTime) << *stored.at(0).at(0) << " / " << *now.at(0).at(0);
  EXPECT_LE(std::abs(static_cast<long>(*nowTime - *storedTime)), 60L)
      << "stored " << *stored.at(0).at(0) << ", now " << *now.at(0).at(0);
}

TEST_P(RegistrationTest, SameFileAgainLeavesOneRowAndSaysSoOnlyInTheDetailedLog) {
  ASSERT_EQ(tool.Run(kRegistration).exitStatus, 0);
  // Registered again under another firm and type: the check looks at the file name alone.
  const std::vector<std::string> again = {"2", "325", "777", "scan.pdf", "bob", "other", "1"};
  for (const std::string detailedLog : {"0", "1"}) {
    WriteSettings(database->ConnectionString(), detailedLog);
    const ProcessResult result = tool.Run(again);
    EXPECT_EQ(result.exitStatus, 0) << "DetailedLog=" << detailedLog;
    const std::string existsLine =
        "File Already Exists in Quary:" + kWorkedExampleSelect + "\n";
    if (detailedLog == "1") {
      EXPECT_THAT(result.standardOutput, HasSubstr(existsLine));
      EXPECT_THAT(result.standardOutput, Not(HasSubstr("Quary:INSERT")));
    } else {
      EXPECT_EQ(result.standardOutput, "");
    }
  }
  EXPECT_THAT(Rows(), ElementsAre(ElementsAre("1", "323", "0000123450007", "scan.pdf", "anna", "invoice copy")));
}

TEST_P(RegistrationTest, RollbackRemovesTheRowAndRollbackOfNothingFails) {
  ASSERT_EQ(tool.Run(kRegistration).exitStatus, 0);
  const ProcessResult removed = tool.Run(kRollback);
  EXPECT_EQ(removed.exitStatus, 0) << removed.standardOutput;
  EXPECT_EQ(removed.standardOutput, "");
  EXPECT_THAT(Rows(), IsEmpty());

  const ProcessResult nothing = tool.Run(kRollback);
  EXPECT_EQ(nothing.exitStatus, kFailureExitStatus);
  EXPECT_EQ(nothing.standardOutput,
            "Error in query, no records Affected from query:\n" + kWorkedExampleDelete + "\n\n");
}

TEST_P(RegistrationTest, RollbackLeavesOtherRegistrationsAlone) {
  ASSERT_EQ(tool.Run(kRegistration).exitStatus, 0);
  ASSERT_EQ(tool.Run({"1", "323", "12345", "other.pdf", "anna", "x", "7"}).exitStatus, 0);
  // Same file name, but another line: the entity code differs, nothing matches.
  EXPECT_EQ(tool.Run({"1", "323", "12345", "scan.pdf", "anna", "/rollback", "8"}).exitStatus, kFailureExitStatus);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(tool.Run(kRollback).exitStatus, 0);
  EXPECT_THAT(Rows(), ElementsAre(ElementsAre("1", "323", "0000123450007", "other.pdf", "anna", "x")));
}

TEST_P(RegistrationTest, UnreachableDatabaseFailsWithTheMaskedLastErrorAndSystemCode) {
  const std::string unreachable =
      GetParam().name == "SQLite"
          ? "Driver=SQLite3;Database=" + (tool.Path() / "missing-folder" / "x.db").string() + ";NoCreat=1"
          : ReplaceConnectionStringValue(database->ConnectionString(), "Port", "1");
  WriteSettings(WithPassword(unreachable));
  const ProcessResult result = tool.Run(kRegistration);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_THAT(result.standardOutput,
              AllOf(StartsWith("Connection String = "), HasSubstr("PWD=****"), Not(HasSubstr("hunter2")),
                    Not(HasSubstr("vdpw")), HasSubstr("\nCADODataBase Error\n\tCode = "),
                    HasSubstr("\nGetLastError = ")));
  EXPECT_EQ(result.terminatingSignal, 0);
}

// The driver's message reaches the report whole, up to its last character.
TEST_P(RegistrationTest, MissingTableFailsAndNamesTheInsert) {
  database->Execute("DROP TABLE DOCUMENTS_MNG");
  const ProcessResult result = tool.Run(kRegistration);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_THAT(result.standardOutput,
              AllOf(StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG "),
                    HasSubstr("\nCADODataBase Error\n\tCode = 80040e37\n\tCode meaning = IDispatch error #3127\n")));
  const std::string name = GetParam().name;
  if (name == "SQLite") {
    EXPECT_THAT(result.standardOutput, HasSubstr("\tSource = SQLite\n\tDescription = [SQLite]no such table: "
                                                 "DOCUMENTS_MNG (1) (SQLSTATE HY000, native error 1)\n"));
  } else if (name == "MariaDB") {
    EXPECT_THAT(result.standardOutput,
                AllOf(HasSubstr("\tDescription = [ma-"),
                      HasSubstr(".DOCUMENTS_MNG' doesn't exist (SQLSTATE 42S02, native error 1146)\n")));
  } else {
    EXPECT_THAT(result.standardOutput,
                AllOf(HasSubstr("\tDescription = ERROR: relation \"documents_mng\" does not exist;\n"),
                      HasSubstr(" (SQLSTATE 42P01, native error 1)\n")));
  }
}

TEST_P(RegistrationTest, ConnectionTestReportsBothOutcomesWithStatusZero) {
  const ProcessResult good = tool.Run({"test"});
  EXPECT_EQ(good.exitStatus, 0);
  EXPECT_EQ(good.standardOutput, "\nConnection OK:\n");

  const std::string bad = GetParam().name == "SQLite"
                              ? "Driver=SQLite3;Database=" + (tool.Path() / "no" / "x.db").string() + ";NoCreat=1"
                              : ReplaceConnectionStringValue(database->ConnectionString(), "PWD", "wrong", {"Password"});
  WriteSettings(bad);
  const ProcessResult failed = tool.Run({"test"});
  EXPECT_EQ(failed.exitStatus, 0);
  EXPECT_THAT(failed.standardOutput, AllOf(StartsWith("\nConnection Faild:\nConnection String = "),
                                           HasSubstr("\nGetLastError = "), Not(HasSubstr("wrong"))));
}

// A database file on a read-only file system: a read-only bind mount of the
// folder that holds it, made and taken down around `body` (root only).
std::optional<std::string> WithReadOnlyView(const std::filesystem::path& folder, const std::filesystem::path& view,
                                            const std::function<void()>& body) {
  std::filesystem::create_directories(view);
  const ProcessResult bound = RunProcess({"/bin/mount", "--bind", folder.string(), view.string()});
  if (bound.exitStatus != 0) return "a read-only view needs mount --bind (root): " + bound.standardError;
  const ProcessResult readOnly = RunProcess({"/bin/mount", "-o", "remount,ro,bind", view.string()});
  if (readOnly.exitStatus == 0) body();
  RunProcess({"/bin/umount", view.string()});
  if (readOnly.exitStatus != 0) return "mount -o remount,ro,bind failed: " + readOnly.standardError;
  return std::nullopt;
}

// A database that opens and then refuses every change passes the test with
// a word on why; the registration then fails as it always did.
TEST_P(RegistrationTest, ConnectionTestTellsWhenTheDatabaseTakesNoWrites) {
  const std::string name = GetParam().name;
  const auto check = [&](const std::string& connectionString, const std::string& reason) {
    WriteSettings(connectionString);
    const ProcessResult test = tool.Run({"test"});
    EXPECT_EQ(test.exitStatus, 0);
    EXPECT_EQ(test.standardOutput, "\nConnection OK:\nThe database takes no writes: " + reason + ".\n");
    const ProcessResult registration = tool.Run(kRegistration);
    EXPECT_EQ(registration.exitStatus, 255);
    EXPECT_THAT(registration.standardOutput, StartsWith("Error in query, no records Affected from query:\nINSERT"));
  };
  if (name == "PostgreSQL") {
    check(database->ConnectionString() + ";ConnSettings={SET default_transaction_read_only TO on}",
          "the session is read-only (default_transaction_read_only is on)");
  } else if (name == "MariaDB") {
    check(database->ConnectionString() + ";InitStmt={SET SESSION TRANSACTION READ ONLY}",
          "the session is read-only (tx_read_only is ON)");
  } else {
    const std::filesystem::path file = database->DatabaseFile();
    const std::filesystem::path view = tool.Path() / "read-only";
    VARDOCKET_SKIP_ON_PROBLEM(WithReadOnlyView(file.parent_path(), view, [&] {
      check("Driver=SQLite3;Database=" + (view / file.filename()).string(),
            "its file " + (view / file.filename()).string() +
                " or the folder it is in may not be written (a read-only file system, or its permissions)");
    }));
  }
  EXPECT_TRUE(Rows().empty());
}

TEST_P(RegistrationTest, EncodedConnectionStringWorksLikeThePlainOne) {
  WriteSettings(EncodeConnectionString(database->ConnectionString()));
  EXPECT_EQ(tool.Run(kRegistration).exitStatus, 0);
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(tool.Run({"test"}).standardOutput, "\nConnection OK:\n");
}

TEST_P(RegistrationTest, TextsAreStoredByteForByte) {
  const std::vector<std::string> fileNames = {
      "O'Brien's 100%d %s.pdf",
      "C:\\scans\\it's\\n.pdf",
      "'; DROP TABLE DOCUMENTS_MNG; --.pdf",
      "Größe \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.pdf",
  };
  const std::string description = "a 'quoted' \\ back\\slash, 50% off, \"double\" and SYSDATE";
  for (const std::string& fileName : fileNames) {
    const ProcessResult result = tool.Run({"7", "999", "DOC-1", fileName, "o'user", description});
    EXPECT_EQ(result.exitStatus, 0) << fileName << "\n" << result.standardOutput;
  }
  // Compared here rather than in a WHERE clause, so the check does not depend
  // on how the database reads backslashes in the test's own literals.
  std::vector<SqlRow> expected;
  for (const std::string& fileName : fileNames) expected.push_back({fileName, "o'user", description, "DOC-1"});
  EXPECT_THAT(database->Query("SELECT FILE_NAME, USER_NAME, RMRK, ENT_CODE_VAL FROM DOCUMENTS_MNG"),
              ::testing::UnorderedElementsAreArray(expected));
}

TEST_P(RegistrationTest, DetailedLogShowsEachStepInOrder) {
  WriteSettings(database->ConnectionString(), "1");
  const ProcessResult result = tool.Run(kRegistration);
  EXPECT_EQ(result.exitStatus, 0);
  const std::string echo = CommandLineEcho(tool.BinaryPath().string(), kRegistration);
  EXPECT_EQ(result.standardOutput,
            echo + "\nConnection String: " + database->ConnectionString() + "\n" +
                "\nOpen ADO Connection OK\n"
                "Quary:" + kWorkedExampleInsert + "\n");
}

TEST_P(RegistrationTest, CallerThatLosesARaceForTheSameFileEndsAsADuplicate) {
  // Another caller has inserted the same file and not yet committed: the
  // tool's duplicate check cannot see that row, and its INSERT waits on the
  // unique index until the other caller commits, then is refused. The tool
  // then checks again, finds the file and ends as a duplicate does: success,
  // with the refused INSERT and the finding in the detailed log only.
  WriteSettings(database->ConnectionString(), "1");
  HeldTransaction other(database->ConnectionString());
  other.Execute(
      "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
      "VALUES (2, 323, '0000123450001', 'scan.pdf', 'other', '2026-01-01 00:00:00', 'first')");
  auto loser = std::async(std::launch::async, [&] { return tool.Run(kRegistration); });
  // Time for the tool to connect, pass its check and block on its INSERT; a
  // tool that got there late would see the committed row at once and log no
  // INSERT, which the assertions below would report.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  other.Commit();
  const ProcessResult result = loser.get();
  EXPECT_EQ(result.exitStatus, 0);
  const std::string echo = CommandLineEcho(tool.BinaryPath().string(), kRegistration);
  EXPECT_EQ(result.standardOutput,
            echo + "\nConnection String: " + database->ConnectionString() + "\n" +
                "\nOpen ADO Connection OK\n"
                "Quary:" + kWorkedExampleInsert + "\n" +
                "File Already Exists in Quary:" + kWorkedExampleSelect + "\n");
  EXPECT_THAT(Rows(), ElementsAre(ElementsAre("2", "323", "0000123450001", "scan.pdf", "other", "first")));
}

INSTANTIATE_TEST_SUITE_P(Live, RegistrationTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

// MariaDB refuses a database that the user may not use with SQLSTATE 42000,
// which callers know as 80040e14: its hex digits that are letters are written
// in lower case, and the server's text reaches the report to its last
// character, in the connection test and in a registration alike.
TEST(RegistrationOnMariaDB, RefusedDatabaseShowsItsCodeAndTextExactly) {
  LiveTarget mariadb;
  for (const LiveTarget& target : LiveTargets()) {
    if (target.name == "MariaDB") mariadb = target;
  }
  ASSERT_EQ(mariadb.name, "MariaDB");
  VARDOCKET_SKIP_UNLESS_LIVE(mariadb);
  const LiveDatabase database(mariadb);
  const std::string refused =
      ReplaceConnectionStringValue(database.ConnectionString(), "Database", "vardocket_no_such_db");
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", refused}});
  const std::string block =
      "\nCADODataBase Error\n\tCode = 80040e14\n\tCode meaning = IDispatch error #3092\n\tSource = ma-";
  const std::string textEnd = "'vardocket_no_such_db' (SQLSTATE 42000, native error 10";
  const ProcessResult test = tool.Run({"test"});
  EXPECT_EQ(test.exitStatus, 0);
  EXPECT_THAT(test.standardOutput, AllOf(StartsWith("\nConnection Faild:\nConnection String = "), HasSubstr(block),
                                         HasSubstr(textEnd), HasSubstr(")\n\nGetLastError = ")));
  const ProcessResult registration = tool.Run(kRegistration);
  EXPECT_EQ(registration.exitStatus, kFailureExitStatus);
  EXPECT_THAT(registration.standardOutput, AllOf(StartsWith("Connection String = "), HasSubstr(block),
                                                 HasSubstr(textEnd), HasSubstr(")\n\nGetLastError = ")));
}

TEST(RegistrationWithoutSettings, FailsWithAMessageInsteadOfCrashing) {
  ToolFolder tool;
  const ProcessResult result = tool.Run(kRegistration);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_EQ(result.terminatingSignal, 0);
  EXPECT_THAT(result.standardOutput, AllOf(StartsWith("Connection String = \nCADODataBase Error\n\tCode = "),
                                           HasSubstr("\nGetLastError = ")));
}

}  // namespace
}  // namespace vardocket::testing
