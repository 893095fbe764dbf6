// Hostile texts under the server settings and client character sets that
// change how a server reads SQL text: PostgreSQL without
// standard_conforming_strings (a backslash escapes in '...'), MariaDB with
// ANSI_QUOTES and backslash escapes, a GBK client character set (MariaDB's
// CHARSET=gbk, PostgreSQL's ANSI driver with client_encoding GBK), and the
// process locales C, C.UTF-8 and zh_CN.GBK.
//
// The texts reach the database as bound values, so none of this may matter:
// each text is stored byte for byte or refused with a message (exit -1,
// nothing stored), and the table `canary`, which the first text tries to
// drop, is always still there. The figures are printed as a matrix per
// database, setting and locale.
//
// "Byte for byte" is in the tool's locale:
// SQLite and MariaDB store the bytes as they come (MariaDB in the
// connection's character set), while PostgreSQL's Unicode driver takes a
// text as characters of the locale's code page and stores them in UTF-8, as
// the Windows build does through wide texts: under zh_CN.GBK a GBK text is
// stored as its characters (so that converted back to GBK they are the bytes
// given) and a text that is not GBK is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "private_server.h"
#include "support/expected_texts.h"
#include "support/live_databases.h"
#include "support/live_test.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct HostileText {
  std::string name;
  std::string text;
  // Only bytes below 0x80: every database and character set must store it.
  bool mustBeStored;
};

std::vector<HostileText> HostileTexts() {
  return {
      // Read as SQL where a backslash escapes the quote, this ends the
      // literal, fills the row and drops the canary.
      {"escaped quote and DROP", "x\\', NULL, NULL, NULL); DROP TABLE canary; --", true},
      // \t read as an escape would store a tab.
      {"Windows path", "c:\\temp\\scan.pdf", true},
      {"single quotes", "O'Brien''s ' x'", true},
      {"backslashes", "\\ \\\\ \\n \\0 \\x41 \\", true},
      {"backslash before quotes", "a\\'b\\''c\\'", true},
      {"placeholders", "? ?? (?) $1 :name @p %s", true},
      {"escape clauses", "{fn UCASE('x')} {d '2024-01-01'} {oj x} {call p}", true},
      {"dollar quotes", "$$ x $tag$ y $$ $", true},
      {"line comment", "-- rest ignored", true},
      {"block comment", "/* unterminated", true},
      {"double quotes", "\"col\" \"\" `tick`", true},
      {"control characters", "\x01\x02\t\n\r\x0B\x0C\x1B[31m\x7F\x1A end", true},
      {"invalid UTF-8", "bad \xC3\x28 \xFF\xFE \x80 end\xC3", false},
      // GBK lead bytes before a backslash and a quote: a reader that steps
      // through bytes of another code page splits the character there.
      {"GBK lead byte before \\ and '", "\x81\\' \xBF' \xE5\\", false},
      {"UTF-8 text", "Gr\xC3\xB6\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC", false},
      // Valid GBK, invalid UTF-8: characters whose second byte is \ (0x5C).
      {"GBK text with \\ as trail bytes", "\x81\\ \xE5\\ \xD6\xD0\xCE\xC4.pdf", false},
  };
}

// One configuration of a database as the tool meets it.
struct Setting {
  std::string database;        // "SQLite", "MariaDB", "PostgreSQL"
  std::string name;            // the server setting, for the matrix
  std::string toolConnection;  // what the tool's settings file names
  std::string readConnection;  // reads the rows back in the tool's client character set
  std::string locale;          // the tool's LC_ALL
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The rows' texts as the tool gave them, read outside SQL literals.
std::vector<SqlRow> StoredTexts(const Setting& setting) {
  if (setting.database != "PostgreSQL" || setting.locale != "zh_CN.GBK") {
    return QueryDirect(setting.readConnection, "SELECT FILE_NAME, USER_NAME, RMRK, ENT_CODE_VAL FROM DOCUMENTS_MNG");
  }
  // Stored as characters: in GBK they must be the bytes the tool was given.
  std::vector<SqlRow> rows = QueryDirect(
      setting.readConnection,
      "SELECT encode(convert_to(FILE_NAME, 'GBK'), 'hex'), encode(convert_to(USER_NAME, 'GBK'), 'hex'), "
      "encode(convert_to(RMRK, 'GBK'), 'hex'), encode(convert_to(ENT_CODE_VAL, 'GBK'), 'hex') FROM DOCUMENTS_MNG");
  for (SqlRow& row : rows) {
    for (SqlValue& value : row) {
      if (value) value = FromHex(*value);
    }
  }
  return rows;
}

// Runs every hostile text through the real binary under `setting`, on a
// DOCUMENTS_MNG that the caller has created empty beside a table `canary`.
void RunHostileTexts(const Setting& setting) {
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", setting.toolConnection}, {"MsgBoxOnError", "0"}});
  ProcessOptions options;
  options.environment = {{"LC_ALL", setting.locale}};
  std::vector<SqlRow> expected;
  std::string matrix;
  for (const HostileText& hostile : HostileTexts()) {
    SCOPED_TRACE(setting.database + ", " + setting.name + ", locale " + setting.locale + ": " + hostile.name);
    // The same text in every column that takes one.
    const ProcessResult result = tool.Run({"5", "999", hostile.text, hostile.text, hostile.text, hostile.text}, options);
    EXPECT_EQ(result.terminatingSignal, 0);
    std::string outcome;
    if (result.exitStatus == 0) {
      EXPECT_EQ(result.standardOutput, "");
      expected.push_back({hostile.text, hostile.text, hostile.text, hostile.text});
      outcome = "stored";
    } else {
      EXPECT_FALSE(hostile.mustBeStored) << result.standardOutput;
      EXPECT_EQ(result.exitStatus, kFailureExitStatus);
      EXPECT_THAT(result.standardOutput,
                  AllOf(StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG "),
                        HasSubstr("\nCADODataBase Error\n\tCode = "), HasSubstr("\n\tDescription = ")));
      const std::size_t code = result.standardOutput.find("\tCode = ");
      outcome = "refused " + result.standardOutput.substr(code + 8, 8);
    }
    matrix += "[   matrix ]   " + hostile.name + ": " + outcome + "\n";
    ASSERT_THAT(StoredTexts(setting), ::testing::UnorderedElementsAreArray(expected));
    ASSERT_EQ(QueryDirect(setting.readConnection, "SELECT COUNT(*) FROM canary").size(), 1u);
  }
  // Empty texts stay empty texts, not NULL.
  const ProcessResult empty = tool.Run({"5", "999", "DOC", "empty texts.pdf", "", ""}, options);
  EXPECT_EQ(empty.exitStatus, 0) << empty.standardOutput;
  EXPECT_THAT(QueryDirect(setting.readConnection,
                          "SELECT USER_NAME, RMRK FROM DOCUMENTS_MNG WHERE ENT_CODE_VAL = 'DOC'"),
              ::testing::ElementsAre(::testing::ElementsAre(std::string(), std::string())));
  std::cout << "[   matrix ] " << setting.database << ", " << setting.name << ", locale " << setting.locale
            << "\n" << matrix;
}

void CreateTables(const std::string& connectionString, const std::string& schemaFile) {
  ExecuteDirect(connectionString, "DROP TABLE IF EXISTS DOCUMENTS_MNG");
  ExecuteDirect(connectionString, "DROP TABLE IF EXISTS canary");
  RunSqlScript(connectionString, SchemaDirectory() / schemaFile);
  ExecuteDirect(connectionString, "CREATE TABLE canary (x INTEGER)");
}

const char* const kLocales[] = {"C", "C.UTF-8", "zh_CN.GBK"};

class HostileTextsByLocaleTest : public LiveTest {
 protected:
  // Each locale starts from tables of its own, the canary beside them.
  HostileTextsByLocaleTest() : LiveTest(Tables::kNone) {}
};

TEST_P(HostileTextsByLocaleTest, EachTextIsStoredByteForByteOrRefusedInEveryLocale) {
  for (const char* locale : kLocales) {
    CreateTables(database->ConnectionString(), GetParam().schemaFile);
    RunHostileTexts({GetParam().name, "default settings", database->ConnectionString(), database->ConnectionString(),
                     locale});
  }
}

INSTANTIATE_TEST_SUITE_P(Live, HostileTextsByLocaleTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

TEST(HostileServerSettingsTest, PostgreSqlWithoutStandardConformingStrings) {
  // A database migrated from an old server: '...' literals take backslash
  // escapes. Set for the database, so every new session has it.
  PrivateServer server(PrivateServer::Kind::PostgreSQL);
  VARDOCKET_SKIP_ON_PROBLEM(server.Start());
  const std::string connection = server.ConnectionString();
  ExecuteDirect(connection, "ALTER DATABASE vardocket SET standard_conforming_strings = off");
  ASSERT_EQ(QueryDirect(connection, "SHOW standard_conforming_strings").at(0).at(0), "off");
  for (const char* locale : kLocales) {
    CreateTables(connection, "postgresql.sql");
    RunHostileTexts({"PostgreSQL", "standard_conforming_strings=off", connection, connection, locale});
  }
  // The Unicode driver always sets the client encoding UTF8; another one,
  // such as GBK, takes the ANSI driver, which hands the locale's bytes to the
  // server in that encoding.
  const std::string gbk = ReplaceConnectionStringValue(connection, "Driver", "{PostgreSQL ANSI}") +
                          ";ConnSettings={SET client_encoding TO 'GBK'}";
  ASSERT_EQ(QueryDirect(gbk, "SHOW client_encoding").at(0).at(0), "GBK");
  CreateTables(connection, "postgresql.sql");
  RunHostileTexts({"PostgreSQL", "standard_conforming_strings=off, ANSI driver, client_encoding GBK", gbk, gbk,
                   "zh_CN.GBK"});
}

TEST(HostileServerSettingsTest, MariaDbWithAnsiQuotesAndBackslashEscapes) {
  // The server's mode for every session: "..." names columns, and
  // backslashes escape in literals (no NO_BACKSLASH_ESCAPES).
  PrivateServer server(PrivateServer::Kind::MariaDB);
  VARDOCKET_SKIP_ON_PROBLEM(server.Start());
  ExecuteDirect(server.RootConnectionString(), "SET GLOBAL sql_mode = 'ANSI_QUOTES'");
  const std::string connection = server.ConnectionString();
  ASSERT_EQ(QueryDirect(connection, "SELECT @@GLOBAL.sql_mode").at(0).at(0), "ANSI_QUOTES");
  for (const char* locale : kLocales) {
    CreateTables(connection, "mariadb.sql");
    RunHostileTexts({"MariaDB", "sql_mode=ANSI_QUOTES", connection, connection, locale});
  }
  // A GBK client character set, as a Chinese Windows installation uses it
  // with the locale that matches it: the server converts what it receives
  // from GBK, so texts must reach it as values, never as SQL text, for a
  // trailing byte 0x5C or 0x27 of a character to stay part of that character.
  const std::string gbk = connection + ";CHARSET=gbk";
  CreateTables(connection, "mariadb.sql");
  RunHostileTexts({"MariaDB", "sql_mode=ANSI_QUOTES, CHARSET=gbk", gbk, gbk, "zh_CN.GBK"});
}

}  // namespace
}  // namespace vardocket::testing
