// SYSDATE becomes the connected database's spelling, and only where it is a
// word of the statement itself.
#include "database/odbc/sysdate_rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_locale.h"

namespace vardocket::odbc {
namespace {

struct Case {
  const char* dbms;
  const char* sql;
  const char* expected;
};

void ExpectRewrites(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(RewriteSysdate(c->sql, DatabaseProductOf(c->dbms)), c->expected) << c->dbms << ": " << c->sql;
  }
}

TEST(RewriteSysdateTest, EachDatabaseGetsItsSpelling) {
  const std::string insert =
      "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
      "VALUES (1, 323, '0000123450007', 'scan.pdf', 'anna', SYSDATE, 'invoice copy')";
  auto with = [&](const std::string& spelling) {
    std::string text = insert;
    text.replace(text.find("SYSDATE"), 7, spelling);
    return text;
  };
  EXPECT_EQ(RewriteSysdate(insert, DatabaseProductOf("Oracle")), insert);
  EXPECT_EQ(RewriteSysdate(insert, DatabaseProductOf("MariaDB")), with("SYSDATE()"));
  EXPECT_EQ(RewriteSysdate(insert, DatabaseProductOf("MySQL")), with("SYSDATE()"));
  EXPECT_EQ(RewriteSysdate(insert, DatabaseProductOf("PostgreSQL")), with("LOCALTIMESTAMP(0)"));
  EXPECT_EQ(RewriteSysdate(insert, DatabaseProductOf("SQLite")), with("datetime('now','localtime')"));
  EXPECT_EQ(RewriteSysdate(insert, DatabaseProductOf("Microsoft SQL Server")), with("GETDATE()"));
  EXPECT_EQ(RewriteSysdate(insert, DatabaseProductOf("sqlite")), with("datetime('now','localtime')"));
  // A database we know nothing about gets the text as it stands.
  EXPECT_EQ(RewriteSysdate(insert, DatabaseProductOf("DB2/LINUXX8664")), insert);
  EXPECT_EQ(RewriteSysdate(insert, DatabaseProductOf("")), insert);
}

TEST(RewriteSysdateTest, OnlyBareWordsOutsideLiteralsNamesAndCommentsChange) {
  const Case cases[] = {
      {"MariaDB", "SELECT sysdate", "SELECT SYSDATE()"},
      {"MariaDB", "SELECT SysDate, SYSDATE", "SELECT SYSDATE(), SYSDATE()"},
      {"MariaDB", "SELECT(SYSDATE)", "SELECT(SYSDATE())"},
      {"MariaDB", "SELECT SYSDATE", "SELECT SYSDATE()"},
      {"MariaDB", "SELECT 'SYSDATE'", "SELECT 'SYSDATE'"},
      {"MariaDB", "SELECT 'it''s SYSDATE', SYSDATE", "SELECT 'it''s SYSDATE', SYSDATE()"},
      {"MariaDB", "SELECT \"SYSDATE\"", "SELECT \"SYSDATE\""},
      {"MariaDB", "SELECT `SYSDATE`", "SELECT `SYSDATE`"},
      {"MariaDB", "SELECT 1 -- SYSDATE\n, SYSDATE", "SELECT 1 -- SYSDATE\n, SYSDATE()"},
      {"MariaDB", "SELECT 1 # SYSDATE\n, SYSDATE", "SELECT 1 # SYSDATE\n, SYSDATE()"},
      {"MariaDB", "SELECT /* SYSDATE */ SYSDATE", "SELECT /* SYSDATE */ SYSDATE()"},
      // Backslashes are plain characters in the session the component opens.
      {"MariaDB", "VALUES ('C:\\dir\\', SYSDATE)", "VALUES ('C:\\dir\\', SYSDATE())"},
      // Already a call, qualified, or part of a longer name: left alone.
      {"MariaDB", "SELECT SYSDATE()", "SELECT SYSDATE()"},
      {"MariaDB", "SELECT SYSDATE ( )", "SELECT SYSDATE ( )"},
      {"MariaDB", "SELECT T.SYSDATE, MY_SYSDATE, SYSDATE_OLD, SYSDATE2, X$SYSDATE", "SELECT T.SYSDATE, MY_SYSDATE, SYSDATE_OLD, SYSDATE2, X$SYSDATE"},
      {"MariaDB", "SELECT 1SYSDATE", "SELECT 1SYSDATE"},
      // An unterminated literal or comment runs to the end.
      {"MariaDB", "SELECT 'SYSDATE", "SELECT 'SYSDATE"},
      {"MariaDB", "SELECT /* SYSDATE", "SELECT /* SYSDATE"},
      {"SQLite", "SELECT [SYSDATE], SYSDATE", "SELECT [SYSDATE], datetime('now','localtime')"},
      {"SQLite", "SELECT `SYSDATE`", "SELECT `SYSDATE`"},
      {"SQLite", "SELECT 1 # SYSDATE", "SELECT 1 # datetime('now','localtime')"},
      {"PostgreSQL", "SELECT $$SYSDATE$$, SYSDATE", "SELECT $$SYSDATE$$, LOCALTIMESTAMP(0)"},
      {"PostgreSQL", "SELECT $q$ SYSDATE $q$, SYSDATE", "SELECT $q$ SYSDATE $q$, LOCALTIMESTAMP(0)"},
      {"PostgreSQL", "SELECT E'\\' SYSDATE', SYSDATE", "SELECT E'\\' SYSDATE', LOCALTIMESTAMP(0)"},
      {"PostgreSQL", "SELECT '\\', SYSDATE", "SELECT '\\', LOCALTIMESTAMP(0)"},
      {"PostgreSQL", "SELECT $1, SYSDATE", "SELECT $1, LOCALTIMESTAMP(0)"},
      {"Microsoft SQL Server", "SELECT [SYSDATE], SYSDATE", "SELECT [SYSDATE], GETDATE()"},
  };
  ExpectRewrites(std::begin(cases), std::end(cases));
}

TEST(RewriteSysdateTest, BytesOfOtherCharactersBelongToNames) {
  // In any locale: a byte that is not ASCII is part of a name, never a boundary.
  const Case cases[] = {
      {"MariaDB", "SELECT \xC3\xA4SYSDATE, SYSDATE\xC3\xA4, 'd\xC3\xA4' , SYSDATE",
       "SELECT \xC3\xA4SYSDATE, SYSDATE\xC3\xA4, 'd\xC3\xA4' , SYSDATE()"},
  };
  ExpectRewrites(std::begin(cases), std::end(cases));
  testing::ScopedLocale utf8({"C.UTF-8", "C.utf8"});
  VARDOCKET_SKIP_UNLESS_LOCALE(utf8);
  ExpectRewrites(std::begin(cases), std::end(cases));
}

TEST(RewriteSysdateTest, DoubleByteCharactersNeverEndALiteralOrName) {
  // In GBK the second byte of a character may be ']', '`' or '\\'; read byte
  // by byte, each of these would end the name or literal early (or escape its
  // closing quote) and expose, or hide, the SYSDATE that follows.
  const Case cases[] = {
      {"SQLite", "SELECT [a\x81\x5D SYSDATE], SYSDATE", "SELECT [a\x81\x5D SYSDATE], datetime('now','localtime')"},
      {"MariaDB", "SELECT `\x81\x60 SYSDATE`, SYSDATE", "SELECT `\x81\x60 SYSDATE`, SYSDATE()"},
      {"PostgreSQL", "SELECT E'\x81\x5C', SYSDATE", "SELECT E'\x81\x5C', LOCALTIMESTAMP(0)"},
  };
  testing::ScopedLocale gbk({"zh_CN.GBK", "zh_CN.gbk"});
  VARDOCKET_SKIP_UNLESS_LOCALE(gbk);
  ExpectRewrites(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace vardocket::odbc
