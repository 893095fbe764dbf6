// An SQLite file's batches through the SQLite library itself, on a real
// database file beside the ODBC connection to it: the rows stored are those
// the ODBC batch form stores, the outcomes and failure kinds are RegisterTogether's,
// only the file the ODBC connection opened is ever opened, and another
// writer's lock is waited for within the command time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "attachment/batch_registration.h"
#include "attachment/library_batch_registration.h"
#include "database/ado_database.h"
#include "database/sqlite_library/sqlite_library_connection.h"
#include "platform/error_codes.h"
#include "support/live_databases.h"
#include "support/live_test.h"
#include "support/together_attempts.h"

namespace vardocket {
namespace {

using testing::AttemptView;
using testing::kCommitted;
using testing::View;
using testing::LiveTarget;

LiveTarget SqliteTarget() {
  for (const LiveTarget& target : testing::LiveTargets()) {
    if (target.name == "SQLite") return target;
  }
  return {};
}

AttachmentRequest Request(const std::string& fileName) {
  AttachmentRequest request;
  request.firmCode = 3;
  request.docType = 325;
  request.docNumber = "42";
  request.lineNumber = 7;
  request.fileName = fileName;
  request.userName = "user";
  request.description = "remark";
  return request;
}

std::vector<AttachmentRequest> Requests(const std::vector<std::string>& fileNames) {
  std::vector<AttachmentRequest> requests;
  for (const std::string& name : fileNames) requests.push_back(Request(name));
  return requests;
}

class LibraryBatchTest : public testing::LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    if (SetUpStopped()) return;
    database.SetConnectionString(Live().ConnectionString());
    ASSERT_TRUE(database.Open()) << database.GetLastErrorString();
  }

  // The library's connection to the ODBC connection's file.
  std::unique_ptr<SqliteLibraryConnection> OpenLibrary(long commandTimeoutSeconds = 30) {
    const std::optional<SqliteDatabaseFile> file = FindOdbcDatabaseFile(database);
    EXPECT_TRUE(file.has_value()) << database.GetLastErrorString();
    if (!file) return nullptr;
    std::string whyNot;
    auto library = OpenSqliteLibrary(*file, commandTimeoutSeconds, whyNot);
    EXPECT_NE(library, nullptr) << whyNot;
    return library;
  }

  long Count(const std::string& where = "1 = 1") {
    return std::stol(*Live().Query("SELECT COUNT(*) FROM DOCUMENTS_MNG WHERE " + where).at(0).at(0));
  }

  CADODatabase database;
};

// Texts that a statement, a document or the bindings could change, and
// texts longer than their columns, which SQLite keeps whole through ODBC.
std::vector<std::string> HostileTexts() {
  return {"o'brien",          "a\"b",        "a\\b",         "tab\there",       "line\nend\r", "ctl\x01\x1f",
          "\xF0\x9F\x98\x80", "caf\xC3\xA9", "",             " lead ",          "NULL",        "[1,\"x\"]",
          "%_*?",             "12",          "0000000420007", std::string(1500, 'y')};
}

// Every row is stored as the ODBC batch form (json_each, one INSERT for the
// batch) stores the same request under a twin name: the same values and the
// same types, the batch's one SYSDATE as the database's local time.
TEST_P(LibraryBatchTest, StoresEachRowAsTheOdbcBatchFormDoes) {
  auto library = OpenLibrary();
  ASSERT_NE(library, nullptr);
  LibraryBatchStatements statements(*library, database.GetProduct());
  std::vector<AttachmentRequest> viaLibrary;
  std::vector<AttachmentRequest> viaOdbc;
  const std::vector<std::string> texts = HostileTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    AttachmentRequest request = Request("L" + std::to_string(i) + texts[i]);
    request.firmCode = i % 3 == 0 ? -static_cast<int>(i) : 2147483647;
    request.docType = i % 2 == 0 ? 323 : 324;
    request.docNumber = texts[i];
    request.userName = texts[i];
    request.description = texts[i];
    viaLibrary.push_back(request);
    request.fileName[0] = 'O';
    viaOdbc.push_back(request);
  }
  // A file name longer than its column, too.
  viaLibrary.push_back(Request("L" + std::string(700, 'n')));
  viaOdbc.push_back(Request("O" + std::string(700, 'n')));

  const AttemptView odbc = View(RegisterTogether(database, viaOdbc, BatchForm::kJsonEach));
  ASSERT_EQ(odbc.kind, kCommitted) << odbc.errorText;
  const AttemptView attempt = View(RegisterTogetherThroughLibrary(database, statements, viaLibrary));
  ASSERT_EQ(attempt.kind, kCommitted) << attempt.errorText;
  EXPECT_EQ(attempt.outcomes, std::vector<RegistrationOutcome>(viaLibrary.size(), RegistrationOutcome::kRegistered));

  const std::string columns =
      "FIRM_CODE, typeof(FIRM_CODE), PRMY_TRNS_CLSS, typeof(PRMY_TRNS_CLSS), ENT_CODE_VAL, typeof(ENT_CODE_VAL), "
      "USER_NAME, typeof(USER_NAME), RMRK, typeof(RMRK), typeof(LAST_UPD_DATE), "
      "LAST_UPD_DATE GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]', "
      "abs(strftime('%s', LAST_UPD_DATE) - strftime('%s', 'now', 'localtime')) < 60, length(FILE_NAME)";
  for (std::size_t i = 0; i < viaLibrary.size(); ++i) {
    const std::string name = viaLibrary[i].fileName;
    const auto libraryRow =
        Live().Query("SELECT " + columns + " FROM DOCUMENTS_MNG WHERE FILE_NAME = " + testing::QuoteSqlText(name));
    const auto odbcRow = Live().Query("SELECT " + columns + " FROM DOCUMENTS_MNG WHERE FILE_NAME = " +
                                      testing::QuoteSqlText("O" + name.substr(1)));
    ASSERT_EQ(libraryRow.size(), 1u) << "text " << i;
    ASSERT_EQ(odbcRow.size(), 1u) << "text " << i;
    EXPECT_EQ(libraryRow[0], odbcRow[0]) << "text " << i;
    EXPECT_EQ(libraryRow[0][8], viaLibrary[i].description) << "text " << i;
    EXPECT_EQ(libraryRow[0][6], viaLibrary[i].userName) << "text " << i;
    EXPECT_EQ(libraryRow[0][11], "1") << "text " << i;
    EXPECT_EQ(libraryRow[0][12], "1") << "text " << i;
  }
  // One SYSDATE for the whole batch, as one INSERT gives it.
  EXPECT_EQ(Live().Query("SELECT COUNT(DISTINCT LAST_UPD_DATE) FROM DOCUMENTS_MNG WHERE FILE_NAME LIKE 'L%'")[0][0],
            "1");
}

// Outcomes, failure kinds and flags are RegisterTogether's for the same batch on
// the same table, in both orders: files named twice in the batch, files in
// the table already, and all new files.
TEST_P(LibraryBatchTest, OutcomesAndFlagsAreRegisterTogethers) {
  struct Case {
    std::vector<std::string> stored;
    std::vector<std::string> batch;
  };
  const std::vector<Case> cases = {
      {{}, {"a.pdf", "b.pdf", "c.pdf"}},
      {{}, {"a.pdf", "b.pdf", "a.pdf", "a.pdf"}},
      {{"b.pdf"}, {"a.pdf", "b.pdf", "c.pdf", "c.pdf"}},
      {{"a.pdf", "b.pdf"}, {"b.pdf", "a.pdf", "b.pdf"}},
      {{"x.pdf"}, {"A.pdf", "a.pdf "}},
  };
  auto library = OpenLibrary();
  ASSERT_NE(library, nullptr);
  LibraryBatchStatements statements(*library, database.GetProduct());
  for (const Case& each : cases) {
    for (BatchOrder order : {BatchOrder::kInsertFirst, BatchOrder::kNamesFirst}) {
      const std::string trace = std::to_string(each.stored.size()) + " stored, batch of " +
                                std::to_string(each.batch.size()) +
                                (order == BatchOrder::kInsertFirst ? ", insert first" : ", names first");
      SCOPED_TRACE(trace);
      std::vector<AttemptView> attempts;
      std::vector<std::vector<testing::SqlRow>> tables;
      for (bool throughLibrary : {false, true}) {
        Live().Execute("DELETE FROM DOCUMENTS_MNG");
        for (const std::string& name : each.stored) {
          Live().Execute("INSERT INTO DOCUMENTS_MNG (FILE_NAME, RMRK) VALUES (" + testing::QuoteSqlText(name) +
                         ", 'before')");
        }
        const std::vector<AttachmentRequest> requests = Requests(each.batch);
        attempts.push_back(View(throughLibrary
                                    ? RegisterTogetherThroughLibrary(database, statements, requests, order)
                                    : RegisterTogether(database, requests, BatchForm::kJsonEach, order)));
        tables.push_back(Live().Query("SELECT FILE_NAME, FIRM_CODE, RMRK FROM DOCUMENTS_MNG ORDER BY FILE_NAME"));
      }
      const AttemptView& odbc = attempts[0];
      const AttemptView& viaLibrary = attempts[1];
      EXPECT_EQ(viaLibrary.kind, odbc.kind) << viaLibrary.errorText;
      EXPECT_EQ(viaLibrary.outcomes, odbc.outcomes);
      EXPECT_EQ(viaLibrary.metRegisteredFile, odbc.metRegisteredFile);
      EXPECT_EQ(tables[1], tables[0]);
    }
  }
}

// A table that compares file names loosely is noticed as the ODBC forms
// notice it, with nothing stored.
TEST_P(LibraryBatchTest, ATableComparingNamesLooselyIsToldAndLeftAlone) {
  Live().Execute("DROP TABLE DOCUMENTS_MNG");
  Live().Execute("CREATE TABLE DOCUMENTS_MNG (FIRM_CODE INTEGER, PRMY_TRNS_CLSS INTEGER, ENT_CODE_VAL VARCHAR(100), "
                 "FILE_NAME VARCHAR(512) COLLATE NOCASE UNIQUE, USER_NAME VARCHAR(256), LAST_UPD_DATE DATETIME, "
                 "RMRK VARCHAR(1000))");
  Live().Execute("INSERT INTO DOCUMENTS_MNG (FILE_NAME) VALUES ('Scan.PDF')");
  auto library = OpenLibrary();
  ASSERT_NE(library, nullptr);
  LibraryBatchStatements statements(*library, database.GetProduct());
  const AttemptView attempt =
      View(RegisterTogetherThroughLibrary(database, statements, Requests({"new.pdf", "scan.pdf"})));
  EXPECT_EQ(attempt.kind, BatchFailureKind::kLooseNames);
  EXPECT_TRUE(attempt.outcomes.empty());
  EXPECT_EQ(Count(), 1);
}

// A failure reaches the caller with the code, meaning and text the ODBC
// component gives the same SQLite result, and nothing changed.
TEST_P(LibraryBatchTest, AFailureCarriesTheOdbcComponentsCode) {
  auto library = OpenLibrary();
  ASSERT_NE(library, nullptr);
  LibraryBatchStatements statements(*library, database.GetProduct());
  Live().Execute("CREATE TRIGGER refuse BEFORE INSERT ON DOCUMENTS_MNG WHEN NEW.FILE_NAME = 'bad.pdf' "
                 "BEGIN SELECT RAISE(ABORT, 'refused by rule'); END");
  for (BatchOrder order : {BatchOrder::kInsertFirst, BatchOrder::kNamesFirst}) {
    const AttemptView attempt =
        View(RegisterTogetherThroughLibrary(database, statements, Requests({"a.pdf", "bad.pdf"}), order));
    // As the ODBC forms tell it: the code does not say which rule refused.
    EXPECT_EQ(attempt.kind, BatchFailureKind::kAnotherWriter);
    EXPECT_EQ(attempt.errorCode, kIntegrityViolation) << attempt.errorText;
    EXPECT_NE(attempt.errorText.find("Source = SQLite"), std::string::npos) << attempt.errorText;
    EXPECT_NE(attempt.errorText.find("refused by rule"), std::string::npos) << attempt.errorText;
    EXPECT_EQ(Count(), 0);
  }
  Live().Execute("DROP TABLE DOCUMENTS_MNG");
  const AttemptView attempt = View(RegisterTogetherThroughLibrary(database, statements, Requests({"a.pdf"})));
  EXPECT_EQ(attempt.kind, BatchFailureKind::kStatementFailed);
  EXPECT_EQ(attempt.errorCode, kTableNotFound) << attempt.errorText;
}

// Only the file that the ODBC connection opened is opened: one put at its
// path since, or any other file, is refused; the same file through another
// name is the same file.
TEST_P(LibraryBatchTest, OnlyTheFileTheOdbcConnectionOpenedIsOpened) {
  const std::optional<SqliteDatabaseFile> file = FindOdbcDatabaseFile(database);
  ASSERT_TRUE(file.has_value());
  const std::filesystem::path path = file->path;
  ASSERT_TRUE(std::filesystem::equivalent(path, Live().DatabaseFile()));
  std::string whyNot;

  const std::filesystem::path link = path.parent_path() / "link.db";
  std::filesystem::create_symlink(path, link);
  EXPECT_NE(OpenSqliteLibrary({link.string(), file->file, file->synchronous}, 30, whyNot), nullptr) << whyNot;

  const std::filesystem::path other = path.parent_path() / "other.db";
  std::filesystem::copy_file(path, other);
  whyNot.clear();
  EXPECT_EQ(OpenSqliteLibrary({other.string(), file->file, file->synchronous}, 30, whyNot), nullptr);
  EXPECT_NE(whyNot.find("not the file the ODBC connection opened"), std::string::npos) << whyNot;

  // The file moved away and another put in its place, after the ODBC
  // connection opened it.
  std::filesystem::rename(path, path.parent_path() / "moved.db");
  std::filesystem::rename(other, path);
  whyNot.clear();
  EXPECT_EQ(OpenSqliteLibrary(*file, 30, whyNot), nullptr);
  EXPECT_FALSE(whyNot.empty());

  std::filesystem::remove(path);
  whyNot.clear();
  EXPECT_EQ(OpenSqliteLibrary(*file, 30, whyNot), nullptr);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a missing file must not be created";
}

// The library's connection makes its commits as durable as the ODBC
// connection makes them, whatever the connection string told the driver.
TEST_P(LibraryBatchTest, CommitsAreAsDurableAsTheOdbcConnections) {
  for (const char* pragma : {"", "OFF", "NORMAL", "FULL"}) {
    SCOPED_TRACE(pragma);
    CADODatabase odbc;
    odbc.SetConnectionString(*pragma == '\0' ? Live().ConnectionString()
                                             : Live().ConnectionString() + ";SyncPragma=" + pragma);
    ASSERT_TRUE(odbc.Open()) << odbc.GetLastErrorString();
    const std::optional<SqliteDatabaseFile> file = FindOdbcDatabaseFile(odbc);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->synchronous.has_value());
    if (*pragma != '\0') {
      EXPECT_EQ(*file->synchronous, std::string(pragma) == "OFF" ? 0 : pragma[0] == 'N' ? 1 : 2);
    }
    std::string whyNot;
    auto library = OpenSqliteLibrary(*file, 30, whyNot);
    ASSERT_NE(library, nullptr) << whyNot;
    const auto query = library->Keep("PRAGMA synchronous");
    std::string seen;
    ASSERT_TRUE(library->Step(query, {}, [&](std::optional<std::string_view> value) { seen = value.value_or(""); }));
    EXPECT_EQ(seen, std::to_string(*file->synchronous));
  }
}

// Another writer's lock is waited for, up to the command time-out: a lock
// given up within it lets the batch through, a lock held longer ends the
// batch as timed out, with nothing stored.
TEST_P(LibraryBatchTest, AnotherWritersLockIsWaitedForWithinTheCommandTimeout) {
  auto library = OpenLibrary(2);
  ASSERT_NE(library, nullptr);
  LibraryBatchStatements statements(*library, database.GetProduct());
  {
    testing::HeldTransaction other(Live().ConnectionString());
    other.Execute("INSERT INTO DOCUMENTS_MNG (FILE_NAME) VALUES ('other.pdf')");
    const auto start = std::chrono::steady_clock::now();
    const AttemptView attempt = View(RegisterTogetherThroughLibrary(database, statements, Requests({"a.pdf"})));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(attempt.kind, BatchFailureKind::kStatementFailed);
    EXPECT_EQ(attempt.errorCode, kTimeoutExpired) << attempt.errorText;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
  }
  EXPECT_EQ(Count(), 0);

  auto held = std::make_unique<testing::HeldTransaction>(Live().ConnectionString());
  held->Execute("INSERT INTO DOCUMENTS_MNG (FILE_NAME) VALUES ('other.pdf')");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    held->Commit();
  });
  const AttemptView attempt = View(RegisterTogetherThroughLibrary(database, statements, Requests({"a.pdf"})));
  release.join();
  EXPECT_EQ(attempt.kind, kCommitted) << attempt.errorText;
  EXPECT_EQ(Count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Live, LibraryBatchTest, ::testing::Values(SqliteTarget()), testing::LiveTargetName);

}  // namespace
}  // namespace vardocket
