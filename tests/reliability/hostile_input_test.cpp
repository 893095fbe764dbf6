// Hostile input as the real binary meets it: texts in the arguments that try
// to leave their SQL literal or that the database cannot take, and settings
// files that are broken in every way a file can be.
//
// The contract for a text: stored byte for byte, or refused by the database
// with a message and exit -1, and then nothing stored; never changed on the
// way, never partly applied, never run as SQL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

constexpr const char* kRefusedTooLong = "80040e57";
constexpr const char* kRefusedOther = "80004005";

// What a database does with a text: stores it, or refuses it with the HRESULT
// named here.
using Outcome = std::optional<std::string>;
const Outcome kStored = std::nullopt;

struct HostileText {
  std::string name;
  std::string text;
  // Outcomes by database name; a database not listed stores the text.
  std::map<std::string, std::string> refusedBy;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

std::vector<HostileText> HostileTexts() {
  return {
      {"single quotes", "O'Brien''s '' ' x'", {}},
      {"quote at the end", "trailing quote'", {}},
      {"backslashes", "C:\\scans\\\\it\\'s\\n \\0 \\x41", {}},
      // A backslash right before the closing quote, with SYSDATE in the next
      // literal: a reader that took \' for an escape would find SYSDATE bare.
      {"backslash at the end", "C:\\scans\\", {}},
      {"percent sequences", "100%d %s %n %x %% %1$s %", {}},
      {"double quotes and brackets", "\"quoted\" `tick` [bracket] {brace} $1 $$dollar$$", {}},
      {"comment openers", "-- not a comment /* nor this */ # nor this", {}},
      {"statement separator", "a.pdf; DELETE FROM DOCUMENTS_MNG", {}},
      {"classic injection", "x'); DROP TABLE DOCUMENTS_MNG; --", {}},
      {"multibyte UTF-8", "Gr\xC3\xB6\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xCE\xA9", {}},
      {"invalid UTF-8",
       "bad " + Bytes({0xC3, 0x28}) + " " + Bytes({0xFF, 0xFE}) + " " + Bytes({0xE2, 0x82}) + " lone " +
           Bytes({0x80}) + " end" + Bytes({0xC3}),
       {{"MariaDB", kRefusedOther}, {"PostgreSQL", kRefusedOther}}},
      {"control characters", "\x01\x02\t\n\r\x1B[31m\x7F\x1A end", {}},
      {"64 KB", std::string(64 * 1024, 'L'),
       {{"MariaDB", kRefusedTooLong}, {"PostgreSQL", kRefusedTooLong}}},
  };
}

enum class Role { FileName, UserName, Description };

struct Call {
  Role role;
  const char* name;
};
constexpr Call kRoles[] = {{Role::FileName, "file name"}, {Role::UserName, "user name"},
                           {Role::Description, "description"}};

class HostileTextTest : public LiveToolTest {
 protected:
  std::vector<SqlRow> Rows() const {
    return database->Query("SELECT FILE_NAME, USER_NAME, RMRK, ENT_CODE_VAL FROM DOCUMENTS_MNG");
  }
};

TEST_P(HostileTextTest, EachTextIsStoredByteForByteOrRefusedWithAMessage) {
  // The companions of the text under test would show it if a literal were
  // misread: SYSDATE in a text must stay a text.
  const std::string plainUser = "user SYSDATE";
  const std::string plainRemark = "remark -- SYSDATE";
  std::vector<SqlRow> expected;
  int number = 0;
  for (const HostileText& hostile : HostileTexts()) {
    const auto refused = hostile.refusedBy.find(GetParam().name);
    const Outcome outcome = refused == hostile.refusedBy.end() ? kStored : Outcome(refused->second);
    for (const Call& call : kRoles) {
      ++number;
      SCOPED_TRACE(hostile.name + " as the " + call.name);
      const std::string fileName =
          call.role == Role::FileName ? hostile.text : "case-" + std::to_string(number) + ".pdf";
      const std::string userName = call.role == Role::UserName ? hostile.text : plainUser;
      const std::string remark = call.role == Role::Description ? hostile.text : plainRemark;

      const ProcessResult result = tool.Run({"5", "999", "DOC", fileName, userName, remark});
      EXPECT_EQ(result.terminatingSignal, 0);
      if (outcome == kStored) {
        EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
        EXPECT_EQ(result.standardOutput, "");
        expected.push_back({fileName, userName, remark, "DOC"});
      } else {
        EXPECT_EQ(result.exitStatus, kFailureExitStatus);
        EXPECT_THAT(result.standardOutput,
                    AllOf(StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG "),
                          HasSubstr("\nCADODataBase Error\n\tCode = " + *outcome + "\n"),
                          HasSubstr("\n\tDescription = ")));
      }
      // Compared outside SQL, so that the check does not depend on how the
      // database reads the test's own literals.
      ASSERT_THAT(Rows(), UnorderedElementsAreArray(expected));
    }
  }
}

TEST_P(HostileTextTest, AStoredHostileFileNameIsFoundAgainAndRolledBackAlone) {
  // The duplicate check and the rollback name the file in their own literals:
  // both must meet exactly the stored name and nothing else.
  ASSERT_EQ(tool.Run({"5", "999", "DOC", "neighbour.pdf", "u", "d"}).exitStatus, 0);
  for (const HostileText& hostile : HostileTexts()) {
    if (hostile.refusedBy.count(GetParam().name) != 0) continue;
    SCOPED_TRACE(hostile.name);
    ASSERT_EQ(tool.Run({"5", "999", "DOC", hostile.text, "first", "d"}).exitStatus, 0);
    const ProcessResult again = tool.Run({"5", "999", "DOC", hostile.text, "second", "d"});
    EXPECT_EQ(again.exitStatus, 0) << again.standardOutput;
    EXPECT_THAT(Rows(), UnorderedElementsAreArray(std::vector<SqlRow>{{"neighbour.pdf", "u", "d", "DOC"},
                                                                      {hostile.text, "first", "d", "DOC"}}));
    const ProcessResult rollback = tool.Run({"5", "999", "DOC", hostile.text, "x", "/rollback"});
    EXPECT_EQ(rollback.exitStatus, 0) << rollback.standardOutput;
    EXPECT_THAT(Rows(), ElementsAre(ElementsAre("neighbour.pdf", "u", "d", "DOC")));
  }
}

TEST_P(HostileTextTest, RollbackWithAnInjectedConditionDeletesNothing) {
  for (const std::string file : {"a.pdf", "b.pdf", "c.pdf"}) {
    ASSERT_EQ(tool.Run({"5", "999", "DOC", file, "u", "d"}).exitStatus, 0);
  }
  const std::vector<std::string> injections = {
      "a.pdf' OR '1'='1",
      "a.pdf' OR 1=1 --",
      "x' OR FILE_NAME LIKE '%",
      // Where a backslash escaped the quote, the doubled quote would end the
      // literal here and let the condition through.
      "a.pdf\\' OR 1=1 -- ",
      "a.pdf\\'' OR 1=1 -- ",
      "'; DELETE FROM DOCUMENTS_MNG; --",
  };
  for (const std::string& injection : injections) {
    for (const std::string& entityCode : {std::string("DOC"), injection}) {
      const ProcessResult result = tool.Run({"5", "999", entityCode, injection, "u", "/rollback"});
      // Nothing matched, so the rollback reports its DELETE as a failure.
      EXPECT_EQ(result.exitStatus, kFailureExitStatus) << injection << "\n" << result.standardOutput;
      EXPECT_THAT(result.standardOutput, StartsWith("Error in query, no records Affected from query:\nDELETE "))
          << injection;
    }
  }
  std::vector<SqlRow> rows;
  for (const std::string file : {"a.pdf", "b.pdf", "c.pdf"}) rows.push_back({file, "u", "d", "DOC"});
  EXPECT_THAT(Rows(), UnorderedElementsAreArray(rows));
}

INSTANTIATE_TEST_SUITE_P(Live, HostileTextTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

// A MariaDB session without strict mode (a server configured with another
// sql_mode, or sql_mode=ORACLE, which replaces the whole mode) cuts a text
// that is too long and replaces bytes it cannot store by '?', with only a
// warning: the call would report success for a row that differs from the
// request. The tool makes its sessions strict, so such texts are refused.
TEST(HostileTextMariaDbTest, ASessionWithoutStrictModeStillRefusesWhatItCannotStore) {
  const LiveTarget mariadb = LiveTargets().at(1);
  VARDOCKET_SKIP_UNLESS_LIVE(mariadb);
  LiveDatabase database(mariadb);
  database.CreateDocumentsTable();
  ToolFolder tool;
  tool.WriteGeneralSettings(
      {{"ConnectionString", database.ConnectionString() + ";InitStmt=SET SESSION sql_mode=''"}, {"MsgBoxOnError", "0"}});
  for (const HostileText& hostile : HostileTexts()) {
    if (hostile.refusedBy.count(mariadb.name) == 0) continue;
    for (const std::string& fileName : {hostile.text, "remark " + hostile.name + ".pdf"}) {
      const ProcessResult result = tool.Run({"5", "999", "DOC", fileName, "u", hostile.text});
      EXPECT_EQ(result.exitStatus, kFailureExitStatus) << hostile.name << "\n" << result.standardOutput;
    }
  }
  EXPECT_THAT(database.Query("SELECT FILE_NAME FROM DOCUMENTS_MNG"), IsEmpty());
}

// ------------------------------------------------------------------ settings

// Bytes from a fixed pseudo-random sequence: every value 0-255, NUL, line
// ends, brackets and '=' included, the same in every run.
std::string Junk(std::size_t size, std::uint32_t seed) {
  std::string junk(size, '\0');
  for (char& c : junk) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return junk;
}

struct BrokenSettings {
  std::string name;
  std::string contents;
};

// Settings files from which nothing can be read: each must act exactly like
// no settings file at all, which gives every key its default.
std::vector<BrokenSettings> SettingsWithoutUsableValues(const std::string& connection) {
  const std::string keys = "ConnectionString=" + connection + "\nMsgBoxOnError=1\nDetailedLog=1\n";
  return {
      {"empty", ""},
      {"byte-order mark only", "\xEF\xBB\xBF"},
      {"binary junk", Junk(64 * 1024, 1)},
      {"NUL bytes only", std::string(8192, '\0')},
      {"line ends only", std::string(4096, '\r') + std::string(4096, '\n')},
      {"a 1 MB line without '='", "[General]\n" + std::string(1024 * 1024, 'k') + "\n"},
      {"a 1 MB key name", "[General]\n" + std::string(1024 * 1024, 'k') + "=1\n"},
      {"a 1 MB section name", "[" + std::string(1024 * 1024, 'G') + "]\n" + keys},
      {"no line ends: all one section header line", "[General] " + keys.substr(0, keys.find('\n')) + " DetailedLog=1"},
      {"no line ends and no section", std::string(100 * 1024, 'x') + "=" + std::string(100 * 1024, 'y')},
      {"missing [General]", keys},
      {"another section", "[Generals]\n" + keys + "[Other]\n" + keys},
      {"keys only in a second General after a junk one", "[General]\nnothing here\n[General]\n" + keys},
      {"NUL before the section name", std::string("[\0General]\n", 11) + keys},
  };
}

// `output` with the number after "GetLastError = " left out: the system's
// last error code is whatever the last failed system call left behind, such
// as the settings file that is not there.
std::string WithoutSystemCode(std::string output) {
  const std::string label = "GetLastError = ";
  for (std::size_t at = output.find(label); at != std::string::npos; at = output.find(label, at + 1)) {
    const std::size_t start = at + label.size();
    std::size_t end = start;
    if (end < output.size() && output[end] == '-') ++end;
    while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
    output.replace(start, end - start, "N");
  }
  return output;
}

class HostileSettingsTest : public ::testing::Test {
 protected:
  HostileSettingsTest() : database(LiveTargets().front()) { database.CreateDocumentsTable(); }

  LiveDatabase database;
  ToolFolder tool;
};

TEST_F(HostileSettingsTest, UnusableSettingsFilesActLikeNoSettingsFile) {
  const std::vector<std::vector<std::string>> calls = {{"1", "323", "12345", "scan.pdf"}, {"test"}};
  std::vector<ProcessResult> withoutSettings;
  for (const auto& arguments : calls) withoutSettings.push_back(tool.Run(arguments));
  // Defaults: no connection string, console messages, no detailed log.
  ASSERT_EQ(withoutSettings[0].exitStatus, kFailureExitStatus);
  ASSERT_THAT(withoutSettings[0].standardOutput, StartsWith("Connection String = \nCADODataBase Error\n"));
  ASSERT_EQ(withoutSettings[1].exitStatus, 0);
  ASSERT_THAT(withoutSettings[1].standardOutput, StartsWith("\nConnection Faild:\nConnection String = \n"));

  for (const BrokenSettings& settings : SettingsWithoutUsableValues(database.ConnectionString())) {
    tool.WriteSettings(settings.contents);
    for (std::size_t call = 0; call < calls.size(); ++call) {
      const ProcessResult result = tool.Run(calls[call]);
      EXPECT_EQ(result.terminatingSignal, 0) << settings.name;
      EXPECT_EQ(result.exitStatus, withoutSettings[call].exitStatus) << settings.name;
      EXPECT_EQ(WithoutSystemCode(result.standardOutput), WithoutSystemCode(withoutSettings[call].standardOutput))
          << settings.name;
    }
  }
  EXPECT_THAT(database.Query("SELECT FILE_NAME FROM DOCUMENTS_MNG"), IsEmpty());
}

TEST_F(HostileSettingsTest, ValuesAroundJunkAndHugeLinesAreStillRead) {
  const std::string keys = "ConnectionString=" + database.ConnectionString() + "\r\nMsgBoxOnError=0\r\n";
  const std::vector<BrokenSettings> cases = {
      // The junk may hold '[' at a line start: sections of other names.
      {"binary junk before the section", Junk(64 * 1024, 2) + "\n[General]\n" + keys},
      {"a 1 MB comment and a 1 MB value of another key first",
       "[General]\n;" + std::string(1024 * 1024, 'c') + "\nOther=" + std::string(1024 * 1024, 'v') + "\n" + keys},
      {"binary junk after the keys", "[General]\n" + keys + Junk(64 * 1024, 3)},
      {"lone CR line ends", "[General]\rConnectionString=" + database.ConnectionString() + "\rMsgBoxOnError=0"},
  };
  int number = 0;
  for (const BrokenSettings& settings : cases) {
    tool.WriteSettings(settings.contents);
    const std::string file = "file-" + std::to_string(++number) + ".pdf";
    const ProcessResult result = tool.Run({"1", "323", "12345", file});
    EXPECT_EQ(result.exitStatus, 0) << settings.name << "\n" << result.standardOutput;
    EXPECT_EQ(result.standardOutput, "") << settings.name;
  }
  EXPECT_EQ(database.Query("SELECT FILE_NAME FROM DOCUMENTS_MNG").size(), cases.size());
}

TEST_F(HostileSettingsTest, AOneMegabyteConnectionStringIsCutAndFailsWithAMessage) {
  tool.WriteSettings("[General]\nConnectionString=" + std::string(1024 * 1024, 'x') + "\n");
  const ProcessResult result = tool.Run({"1", "323", "12345", "scan.pdf"});
  EXPECT_EQ(result.terminatingSignal, 0);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  // Values are cut at 4095 characters.
  EXPECT_THAT(result.standardOutput,
              AllOf(StartsWith("Connection String = " + std::string(4095, 'x') + "\nCADODataBase Error\n"),
                    HasSubstr("\nGetLastError = ")));
}

}  // namespace
}  // namespace vardocket::testing
