// CADODatabase and CADORecordset over the real ODBC component, against real
// SQLite, MariaDB and PostgreSQL databases. The rows are checked through raw
// ODBC, independently of the layer under test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "database/connection_string_masking.h"
#include "support/live_databases.h"
#include "support/live_test.h"

namespace vardocket {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::LiveDatabase;
using testing::LiveTarget;
using testing::LiveTest;
using testing::QuoteSqlText;
using testing::ReplaceConnectionStringValue;
using testing::SqlRow;

// What each database reports for the failures the tests provoke.
struct Diagnostics {
  const char* missingTable;  // "(SQLSTATE ..., native error ...)" as the description ends
  // Like missingTable, this is matched as a substring of GetLastErrorString, here after the
  // misspelled INSERTT statement.
  const char* syntaxError;
  // Matched after a second INSERT with the same FILE_NAME, which the table refuses.
  const char* uniqueViolation;
};

// Target names are compared exactly. Any name other than MariaDB or PostgreSQL gets the SQLite
// set, so a new target would silently be held to SQLite's texts.
Diagnostics ExpectedDiagnostics(const std::string& target) {
  if (target == "MariaDB") {
    return {"(SQLSTATE 42S02, native error 1146)", "(SQLSTATE 42000, native error 1064)",
            "(SQLSTATE 23000, native error 1062)"};
  }
  if (target == "PostgreSQL") {
    return {"(SQLSTATE 42P01, native error 1)", "(SQLSTATE 42601, native error 1)",
            "(SQLSTATE 23505, native error 1)"};
  }
  // SQLite's driver reports the generic HY000 for all three failures, so only the native error
  // tells them apart: 19 for the duplicate, 1 for the other two.
  return {"(SQLSTATE HY000, native error 1)", "(SQLSTATE HY000, native error 1)",
          "(SQLSTATE HY000, native error 19)"};
}

// Formats the whole code line of the error text. The cast to unsigned prints a negative HRESULT as
// its bit pattern in eight zero-padded lowercase hex digits, so code 0x1A gives "\tCode =
// 0000001a\n". The 32-byte buffer holds the 18 characters needed.
std::string CodeLine(HRESULT code) {
  char line[32];
  std::snprintf(line, sizeof line, "\tCode = %08x\n", static_cast<unsigned>(code));
  return line;
}

// The tool's INSERT, with the texts' quotes doubled.
std::string InsertStatement(const std::string& fileName, const std::string& userName = "anna",
                            const std::string& remark = "invoice copy", int firmCode = 1) {
  // SYSDATE goes into the statement text as it stands; SysdateStoresTheCurrentLocalTime shows
  // CADODatabase::Execute stores the current local time for it. Numbers are pasted in with
  // to_string, texts through QuoteSqlText.
  return "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
         "RMRK) VALUES (" +
         std::to_string(firmCode) + ", 323, '0000123450007', " + QuoteSqlText(fileName) + ", " +
         QuoteSqlText(userName) + ", SYSDATE, " + QuoteSqlText(remark) + ")";
}

// A row put in place by the test itself, through raw ODBC, which knows no SYSDATE.
std::string SeedStatement(const std::string& fileName) {
  // Goes through Live().Execute, not the layer under test, so a fixed timestamp literal takes
  // SYSDATE's place.
  return "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
         "RMRK) VALUES (1, 323, '0000123450007', " +
         QuoteSqlText(fileName) + ", 'seed', '2024-01-02 03:04:05', 'seeded')";
}

std::string SelectStatement(const std::string& fileName) {
  return "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = " + QuoteSqlText(fileName);
}

// Runs once per LiveTarget. Live() gives the target's own database, and every row count is read
// back through raw ODBC rather than CADODatabase.
class LiveDatabaseTest : public LiveTest {
 protected:
  // An open database object on this test's database.
  std::unique_ptr<CADODatabase> OpenDatabase() {
    auto database = std::make_unique<CADODatabase>();
    database->SetConnectionString(Live().ConnectionString());
    // EXPECT rather than ASSERT: a failed Open is recorded, and the caller still gets the object,
    // closed.
    EXPECT_TRUE(database->Open()) << database->GetLastErrorString();
    return database;
  }

  long CountRows(const std::string& where = "1 = 1") {
    // The where text is pasted into the statement unquoted, so callers quote their own literals.
    const auto rows = Live().Query("SELECT COUNT(*) FROM DOCUMENTS_MNG WHERE " + where);
    return std::stol(rows.at(0).at(0).value());
  }

  // The target name drives the per-database branches, e.g. "SQLite" or "MariaDB".
  const std::string& Name() const { return GetParam().name; }
};

TEST_P(LiveDatabaseTest, OpensAndCloses) {
  CADODatabase database;
  database.SetConnectionString(Live().ConnectionString());
  EXPECT_FALSE(database.IsOpen());
  ASSERT_TRUE(database.Open()) << database.GetLastErrorString();
  EXPECT_TRUE(database.IsOpen());
  // Opening again closes and reopens.
  ASSERT_TRUE(database.Open()) << database.GetLastErrorString();
  EXPECT_TRUE(database.IsOpen());
  database.Close();
  EXPECT_FALSE(database.IsOpen());
  // A second Close on a closed object is harmless and leaves no error text behind.
  database.Close();
  EXPECT_EQ(database.GetLastErrorString(), "");
}

// A connection closed in the middle of a transaction rolls it back and lets
// go of its locks: another writer goes on at once, the object opens again.
TEST_P(LiveDatabaseTest, ClosingInsideATransactionRollsItBack) {
  std::unique_ptr<CADODatabase> database = OpenDatabase();
  ASSERT_TRUE(database->BeginTrans()) << database->GetLastErrorString();
  ASSERT_TRUE(database->Execute(InsertStatement("uncommitted.pdf"))) << database->GetLastErrorString();
  EXPECT_NO_THROW(database->Close());
  EXPECT_FALSE(database->IsOpen());
  // Read through a separate raw connection: the insert made inside the transaction is gone once
  // the connection is closed.
  EXPECT_EQ(CountRows("FILE_NAME = 'uncommitted.pdf'"), 0);
  std::unique_ptr<CADODatabase> other = OpenDatabase();
  // Succeeding here shows the closed connection no longer holds a write lock.
  EXPECT_TRUE(other->Execute(InsertStatement("after.pdf"))) << other->GetLastErrorString();
  ASSERT_TRUE(database->Open()) << database->GetLastErrorString();
  EXPECT_TRUE(database->Execute(InsertStatement("reopened.pdf"))) << database->GetLastErrorString();
  // after.pdf and reopened.pdf; uncommitted.pdf is not counted.
  EXPECT_EQ(CountRows(), 2);
}

TEST_P(LiveDatabaseTest, FailedConnectionsKeepTheConnectionStringAndTheError) {
  struct Case {
    const char* what;
    std::string connectionString;
    HRESULT code;
    const char* descriptionPart;
  };
  const std::string good = Live().ConnectionString();
  std::vector<Case> cases;
  // The driver manager gives this failure as SQLSTATE 01000 with native error 0, whatever the
  // target.
  cases.push_back({"unknown driver", "Driver={No Such Driver};Server=127.0.0.1;UID=u;PWD=secret", kE_FAIL,
                   "(SQLSTATE 01000, native error 0)"});
  if (Name() == "SQLite") {
    // A folder that does not exist makes the SQLite driver fail with native error 14.
    cases.push_back({"unreachable database", "Driver=SQLite3;Database=/nonexistent-folder/vardocket.db",
                     kE_FAIL, "(SQLSTATE HY000, native error 14)"});
  } else {
    const bool maria = Name() == "MariaDB";
    // Only MariaDB maps a refused login to kAuthenticationFailed; PostgreSQL gives kE_FAIL. For
    // PostgreSQL only the SQLSTATE prefix 08001 is matched, leaving the native error open.
    cases.push_back({"wrong password", ReplaceConnectionStringValue(good, "PWD", "wrong-password", {"Password"}),
                     maria ? kAuthenticationFailed : kE_FAIL,
                     maria ? "(SQLSTATE 28000, native error 1045)" : "(SQLSTATE 08001"});
    // Nothing listens on port 1.
    cases.push_back({"unreachable server", ReplaceConnectionStringValue(good, "Port", "1"), kE_FAIL,
                     maria ? "(SQLSTATE HY000, native error 2002)" : "(SQLSTATE 08001"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CADODatabase database;
    database.SetConnectionString(c.connectionString);
    EXPECT_FALSE(database.Open());
    EXPECT_FALSE(database.IsOpen());
    const std::string lastError = database.GetLastErrorString();
    // The error text must start with the masked connection string, then the header line, then the
    // code line, in that order.
    EXPECT_THAT(lastError, StartsWith("Connection String = " + MaskConnectionPasswords(c.connectionString) +
                                      "\nCADODataBase Error\n" + CodeLine(c.code)));
    // Neither password may appear anywhere in the error text, masked string included.
    EXPECT_THAT(lastError, Not(HasSubstr("secret")));
    EXPECT_THAT(lastError, Not(HasSubstr("wrong-password")));
    // A source must be named even when the connection never opened.
    EXPECT_THAT(lastError, Not(HasSubstr("Source = (null)")));
    EXPECT_THAT(lastError, HasSubstr(c.descriptionPart));
  }
}

TEST_P(LiveDatabaseTest, UnknownDriverIsReportedByTheDriverManager) {
  CADODatabase database;
  database.SetConnectionString("Driver={No Such Driver}");
  ASSERT_FALSE(database.Open());
  // The texts the unixODBC driver manager gives when it cannot load the named driver.
  EXPECT_THAT(database.GetLastErrorString(),
              HasSubstr("\tCode meaning = Unspecified error\n\tSource = unixODBC Driver Manager\n\tDescription = "
                        "[unixODBC][Driver Manager]Can't open lib 'No Such Driver'"));
}

TEST_P(LiveDatabaseTest, MissingTableSyntaxErrorAndDuplicateFailWithTheirCodes) {
  const Diagnostics expected = ExpectedDiagnostics(Name());
  auto database = OpenDatabase();

  EXPECT_FALSE(database->Execute("INSERT INTO NO_SUCH_TABLE (A) VALUES (1)"));
  // A missing table maps to kTableNotFound, and the code meaning reads "IDispatch error #3127".
  EXPECT_THAT(database->GetLastErrorString(), HasSubstr(CodeLine(kTableNotFound) + "\tCode meaning = IDispatch error #3127\n"));
  EXPECT_THAT(database->GetLastErrorString(), HasSubstr(expected.missingTable));

  EXPECT_FALSE(database->Execute("INSERTT INTO DOCUMENTS_MNG (FIRM_CODE) VALUES (1)"));
  EXPECT_THAT(database->GetLastErrorString(), HasSubstr(CodeLine(kCommandTextError)));
  EXPECT_THAT(database->GetLastErrorString(), HasSubstr(expected.syntaxError));

  ASSERT_TRUE(database->Execute(InsertStatement("dup.pdf"))) << database->GetLastErrorString();
  EXPECT_FALSE(database->Execute(InsertStatement("dup.pdf", "someone else")));
  // A refused INSERT reports zero rows affected rather than keeping the previous count.
  EXPECT_EQ(database->GetRecordsAffected(), 0);
  EXPECT_THAT(database->GetLastErrorString(), HasSubstr(CodeLine(kIntegrityViolation)));
  EXPECT_THAT(database->GetLastErrorString(), HasSubstr(expected.uniqueViolation));
  EXPECT_THAT(database->GetLastErrorString(), StartsWith("Connection String = "));
  // Only the first dup.pdf is stored.
  EXPECT_EQ(CountRows(), 1);

  // A failed statement leaves the connection usable.
  EXPECT_TRUE(database->Execute(InsertStatement("after.pdf"))) << database->GetLastErrorString();
}

TEST_P(LiveDatabaseTest, ExecuteReportsTheRowsAffected) {
  auto database = OpenDatabase();
  ASSERT_TRUE(database->Execute(InsertStatement("a.pdf"))) << database->GetLastErrorString();
  EXPECT_EQ(database->GetRecordsAffected(), 1);
  for (const char* name : {"b.pdf", "c.pdf", "d.pdf"}) {
    ASSERT_TRUE(database->Execute(InsertStatement(name, "anna", "remark", 2))) << database->GetLastErrorString();
  }
  EXPECT_TRUE(database->Execute("UPDATE DOCUMENTS_MNG SET RMRK = 'changed' WHERE FIRM_CODE = 2"));
  // b.pdf, c.pdf and d.pdf carry firm code 2; a.pdf keeps firm code 1.
  EXPECT_EQ(database->GetRecordsAffected(), 3);

  // The DELETE of a rollback that matches nothing: a success with no rows
  // (SQLite and PostgreSQL report SQL_NO_DATA for it).
  EXPECT_TRUE(database->Execute(
      "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 1 AND PRMY_TRNS_CLSS = 323 and ENT_CODE_VAL = '0000123450007' "
      "AND FILE_NAME = 'missing.pdf'"))
      << database->GetLastErrorString();
  // A no-data result still counts as success, with zero rows affected.
  EXPECT_EQ(database->GetRecordsAffected(), 0);

  EXPECT_TRUE(database->Execute("DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 2"));
  EXPECT_EQ(database->GetRecordsAffected(), 3);
  EXPECT_TRUE(database->Execute(
      "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 1 AND PRMY_TRNS_CLSS = 323 and ENT_CODE_VAL = '0000123450007' "
      "AND FILE_NAME = 'a.pdf'"));
  EXPECT_EQ(database->GetRecordsAffected(), 1);
  EXPECT_EQ(CountRows(), 0);
  // A run of successful statements leaves no error text behind.
  EXPECT_EQ(database->GetLastErrorString(), "");
}

TEST_P(LiveDatabaseTest, RecordsetCountsNoneOneAndMany) {
  Live().Execute(SeedStatement("one.pdf"));
  Live().Execute(SeedStatement("two.pdf"));
  Live().Execute(SeedStatement("three.pdf"));
  auto database = OpenDatabase();
  CADORecordset recordset(*database);

  ASSERT_TRUE(recordset.Open(SelectStatement("none.pdf"), CADORecordset::kQuery));
  EXPECT_EQ(recordset.GetRecordCount(), 0);
  ASSERT_TRUE(recordset.Open(SelectStatement("two.pdf"), CADORecordset::kQuery));
  EXPECT_EQ(recordset.GetRecordCount(), 1);
  // Leading blanks, a newline and a tab before SELECT still open a query.
  ASSERT_TRUE(recordset.Open("  \n\tSELECT * FROM DOCUMENTS_MNG", CADORecordset::kQuery));
  EXPECT_EQ(recordset.GetRecordCount(), 3);
  EXPECT_TRUE(recordset.IsOpen());
  recordset.Close();
  EXPECT_FALSE(recordset.IsOpen());

  EXPECT_FALSE(recordset.Open("SELECT * FROM NO_SUCH_TABLE", CADORecordset::kQuery));
  EXPECT_FALSE(recordset.Open("SELEC 1", CADORecordset::kQuery));
  EXPECT_FALSE(recordset.IsOpen());
  // Failed recordset opens leave the database object's last error text empty.
  EXPECT_EQ(database->GetLastErrorString(), "");
}

TEST_P(LiveDatabaseTest, RecordsetOnAClosedConnectionFailsAndOutlivingItIsHarmless) {
  Live().Execute(SeedStatement("one.pdf"));
  CADODatabase database;
  database.SetConnectionString(Live().ConnectionString());
  CADORecordset early(database);
  // The database object has a connection string but was never opened, so the recordset cannot
  // open.
  EXPECT_FALSE(early.Open(SelectStatement("one.pdf"), CADORecordset::kQuery));

  ASSERT_TRUE(database.Open()) << database.GetLastErrorString();
  CADORecordset recordset(database);
  ASSERT_TRUE(recordset.Open(SelectStatement("one.pdf"), CADORecordset::kQuery));
  database.Close();
  // Closing the database closes any recordset opened on it.
  EXPECT_FALSE(recordset.IsOpen());
  recordset.Close();
  // Once the connection is closed, the recordset fails to open rather than opening a connection of
  // its own.
  EXPECT_FALSE(recordset.Open(SelectStatement("one.pdf"), CADORecordset::kQuery));

  // The recordset holds the same connection object, which may open again.
  ASSERT_TRUE(database.Open()) << database.GetLastErrorString();
  // After the database reopens, the same recordset works again without being rebuilt.
  ASSERT_TRUE(recordset.Open(SelectStatement("one.pdf"), CADORecordset::kQuery));
  EXPECT_EQ(recordset.GetRecordCount(), 1);
}

TEST_P(LiveDatabaseTest, ExecuteOnAClosedConnectionFails) {
  CADODatabase database;
  database.SetConnectionString(Live().ConnectionString());
  EXPECT_FALSE(database.Execute(InsertStatement("a.pdf")));
  EXPECT_THAT(database.GetLastErrorString(),
              HasSubstr(CodeLine(kObjectClosed) + "\tCode meaning = Unknown error 0x800A0E78\n\tSource = Connection\n"));
  EXPECT_EQ(CountRows(), 0);
}

TEST_P(LiveDatabaseTest, SysdateStoresTheCurrentLocalTime) {
  auto database = OpenDatabase();
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(database->Execute(InsertStatement("now.pdf"))) << database->GetLastErrorString();
  const auto rows = Live().Query("SELECT LAST_UPD_DATE FROM DOCUMENTS_MNG WHERE FILE_NAME = 'now.pdf'");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0][0].has_value());
  const std::string stored = *rows[0][0];
  std::tm parts{};
  // Expects the stored value in the "YYYY-MM-DD HH:MM:SS" shape; all six fields must parse.
  ASSERT_EQ(std::sscanf(stored.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                        &parts.tm_hour, &parts.tm_min, &parts.tm_sec),
            6)
      << stored;
  // Converts to struct tm conventions: "2024-01-02 03:04:05" gives tm_year 124 and tm_mon 0.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  // Lets mktime decide whether daylight saving applies, so the stored text is read as local time.
  parts.tm_isdst = -1;
  const std::time_t storedTime = std::mktime(&parts);
  // Allows up to a minute between the clock read before the insert and the stored value.
  EXPECT_LE(std::abs(std::difftime(storedTime, before)), 60.0) << "stored " << stored;
}

TEST_P(LiveDatabaseTest, TextsAreStoredByteForByte) {
  struct Texts {
    std::string fileName;
    std::string userName;
    std::string remark;
  };
  const Texts cases[] = {
      {"C:\\scans\\O'Brien 100% [a]_{fn UCASE('x')}?.pdf\\", "J\xC3\xBCrgen \xC3\x91" "and\xC3\xBA",
       "it's SYSDATE -- no comment /* nor this */ \\'; DROP TABLE DOCUMENTS_MNG; #hash `tick` \"quoted\" %d %s"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE2\x82\xAC \xF0\x9D\x84\x9E.pdf", "''", "\\"},
      {"''.pdf", "", ""},
  };
  // The texts reach the database as bound values of a prepared statement:
  // neither quotes, backslashes, placeholders nor escape clauses in them mean
  // anything to the server or the driver.
  auto database = OpenDatabase();
  CADORecordset recordset(*database);
  for (const Texts& texts : cases) {
    SCOPED_TRACE(texts.fileName);
    // The six question marks are bound in order from the brace list, while SYSDATE stays in the
    // statement text.
    ASSERT_TRUE(database->Execute(
        "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
        "RMRK) VALUES (?, ?, ?, ?, ?, SYSDATE, ?)",
        {1, 323, std::string("0000123450007"), texts.fileName, texts.userName, texts.remark}))
        << database->GetLastErrorString();
    EXPECT_EQ(database->GetRecordsAffected(), 1);
    const auto rows = Live().Query("SELECT FILE_NAME, USER_NAME, RMRK FROM DOCUMENTS_MNG WHERE FILE_NAME = " +
                                  QuoteSqlText(texts.fileName));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], texts.fileName);
    // Oracle would store '' as NULL; the databases tested here keep it.
    EXPECT_EQ(rows[0][1], texts.userName);
    EXPECT_EQ(rows[0][2], texts.remark);
    ASSERT_TRUE(
        recordset.Open("SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = ?", CADORecordset::kQuery, {texts.fileName}));
    EXPECT_EQ(recordset.GetRecordCount(), 1);
  }
  EXPECT_EQ(CountRows(), 3);
}

TEST_P(LiveDatabaseTest, RecordsetReadsValuesBackAsStored) {
  // Longer than one part of a read (1023 bytes), multibyte, with quotes, and
  // empty; a NULL reads as no value.
  std::string remark;
  // Each pass adds six bytes (two, three and one), so 250 passes give 1500 bytes, more than one
  // 1023-byte read.
  for (int i = 0; i < 250; ++i) remark += "\xC3\xA9\xE2\x82\xAC'";
  Live().Execute("INSERT INTO DOCUMENTS_MNG (FIRM_CODE, FILE_NAME, USER_NAME, RMRK) VALUES (7, " +
                QuoteSqlText("\xF0\x9D\x84\x9E.pdf") + ", '', " + QuoteSqlText(remark) + ")");
  auto database = OpenDatabase();
  CADORecordset recordset(*database);
  ASSERT_TRUE(recordset.Open("SELECT FILE_NAME, USER_NAME, RMRK, FIRM_CODE, ENT_CODE_VAL FROM DOCUMENTS_MNG",
                             CADORecordset::kQuery));
  ASSERT_FALSE(recordset.IsEOF());
  std::string value;
  EXPECT_TRUE(recordset.GetFieldValue(0, value));
  EXPECT_EQ(value, "\xF0\x9D\x84\x9E.pdf");
  EXPECT_TRUE(recordset.GetFieldValue(1, value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(recordset.GetFieldValue(2, value));
  EXPECT_EQ(value, remark);
  EXPECT_TRUE(recordset.GetFieldValue(3, value));
  EXPECT_EQ(value, "7");
  // ENT_CODE_VAL was never inserted, so it is NULL, and GetFieldValue returns false for it.
  EXPECT_FALSE(recordset.GetFieldValue(4, value));
  // The query selects only five columns, so index 5 is out of range and throws.
  EXPECT_THROW(recordset.GetFieldValue(5, value), _com_error);
  recordset.MoveNext();
  EXPECT_TRUE(recordset.IsEOF());
  // After MoveNext passes the only row, reading any field throws.
  EXPECT_THROW(recordset.GetFieldValue(0, value), _com_error);
}

TEST_P(LiveDatabaseTest, FileNamesFitUpToTheColumnLength) {
  // 512 characters of four bytes each: the longest name the schema promises,
  // in the widest encoding, within the unique index.
  std::string longest;
  // 512 × 4 gives 2048 bytes.
  for (int i = 0; i < 512; ++i) longest += "\xF0\x9D\x84\x9E";
  auto database = OpenDatabase();
  ASSERT_TRUE(database->Execute(InsertStatement(longest))) << database->GetLastErrorString();
  EXPECT_EQ(Live().Query("SELECT FILE_NAME FROM DOCUMENTS_MNG").at(0).at(0), longest);

  // 513 characters, one more than the column length.
  const bool tooLong = !database->Execute(InsertStatement(longest + "x"));
  if (Name() == "SQLite") {
    // SQLite does not enforce declared lengths.
    EXPECT_FALSE(tooLong);
  } else {
    EXPECT_TRUE(tooLong);
    // The code line must name kDataTooLong, and SQLSTATE 22001 must appear in the text.
    EXPECT_THAT(database->GetLastErrorString(), HasSubstr(CodeLine(kDataTooLong)));
    EXPECT_THAT(database->GetLastErrorString(), HasSubstr("(SQLSTATE 22001"));
  }
}

// Names each instance with LiveTargetName, so failures show which database they came from.
INSTANTIATE_TEST_SUITE_P(Live, LiveDatabaseTest, ::testing::ValuesIn(testing::LiveTargets()),
                         testing::LiveTargetName);

}  // namespace
}  // namespace vardocket
