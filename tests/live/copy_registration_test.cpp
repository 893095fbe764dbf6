// The bulk import's COPY channel against the real PostgreSQL server: it
// stores exactly what the ODBC INSERT stores for the same request, tells
// each request's outcome as RegisterTogether does, refuses what the ODBC
// path refuses, keeps its calls within the command limit, sends rows only
// where it reaches the ODBC connection's table, and never shows a password.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "attachment/attachment_statements.h"
#include "attachment/batch_registration.h"
#include "attachment/copy/copy_registration.h"
#include "database/ado_database.h"
#include "database/libpq/libpq_session.h"
#include "database/libpq/same_database.h"
#include "support/live_databases.h"
#include "support/live_test.h"
#include "support/together_attempts.h"

namespace vardocket {
namespace {

using testing::AttemptView;
using testing::kCommitted;
using testing::View;

std::vector<testing::LiveTarget> PostgresqlTarget() {
  std::vector<testing::LiveTarget> targets;
  for (testing::LiveTarget& target : testing::LiveTargets()) {
    if (target.name == "PostgreSQL") targets.push_back(std::move(target));
  }
  return targets;
}

AttachmentRequest Request(const std::string& fileName) {
  AttachmentRequest request;
  request.firmCode = 7;
  request.docType = 323;
  request.docNumber = "12345";
  request.lineNumber = 3;
  request.fileName = fileName;
  request.userName = "anna";
  request.description = "copy";
  return request;
}

const char* OrderName(BatchOrder order) { return order == BatchOrder::kInsertFirst ? "insert first" : "names first"; }

class CopyRegistrationTest : public testing::LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    if (SetUpStopped()) return;
    odbc.SetConnectionString(Live().ConnectionString());
    ASSERT_TRUE(odbc.Open()) << odbc.GetLastErrorString();
    ASSERT_TRUE(session.Open(Live().ConnectionString(), {})) << session.LastError().description;
  }

  long Count() const { return std::stol(*Live().Query("SELECT COUNT(*) FROM DOCUMENTS_MNG").at(0).at(0)); }

  CADODatabase odbc;
  libpq::Session session;
};

// Texts that COPY's text form, an array value or a list could confuse.
std::vector<std::string> HostileTexts() {
  return {"a\"b",   "a\\b",        "\\N",          "",           "tab\there", "line\nend\r", "o'brien",
          "{x,y}",  "NULL",        "\\.",          " lead",      "ctl\x01\x1f",
          "caf\xC3\xA9", "\xF0\x9F\x98\x80 emoji", std::string(250, 'x')};
}

// Each row stored by COPY holds what the single INSERT stores for its twin
// under another file name, with SYSDATE in the session's own time zone,
// which ConnSettings sets far from the server's on both connections.
TEST_P(CopyRegistrationTest, StoresWhatTheOdbcInsertStores) {
  const std::string schema = *Live().Query("SELECT current_schema()").at(0).at(0);
  const std::string settings = "{SET search_path TO " + schema + "; SET TimeZone TO 'Pacific/Kiritimati'}";
  const std::string connection = testing::ReplaceConnectionStringValue(Live().ConnectionString(), "ConnSettings",
                                                                       settings);
  CADODatabase zoned;
  zoned.SetConnectionString(connection);
  ASSERT_TRUE(zoned.Open()) << zoned.GetLastErrorString();
  libpq::Session zonedSession;
  ASSERT_TRUE(zonedSession.Open(connection, {})) << zonedSession.LastError().description;
  const std::vector<std::string> texts = HostileTexts();
  for (const BatchOrder order : {BatchOrder::kInsertFirst, BatchOrder::kNamesFirst}) {
    SCOPED_TRACE(OrderName(order));
    Live().CreateDocumentsTable();
    std::vector<AttachmentRequest> batch;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      AttachmentRequest request = Request("b" + std::to_string(i) + texts[i]);
      request.firmCode = -static_cast<int>(i);
      request.docType = i % 2 == 0 ? 325 : 324;
      request.docNumber = texts[i].substr(0, 100);
      request.userName = texts[i];
      request.description = texts[i];
      batch.push_back(request);
      AttachmentRequest twin = request;
      twin.fileName[0] = 's';
      const ComposedStatement single =
          ComposeInsertStatement(twin, ComposeEntityCode(twin.docType, twin.docNumber, twin.lineNumber));
      ASSERT_TRUE(zoned.Execute(single.executedText, single.parameters)) << zoned.GetLastErrorString();
    }
    const AttemptView attempt = View(RegisterTogetherByCopy(zonedSession, batch, order));
    ASSERT_EQ(attempt.kind, kCommitted) << attempt.errorText;
    EXPECT_EQ(attempt.outcomes, std::vector<RegistrationOutcome>(batch.size(), RegistrationOutcome::kRegistered));
    // Each copied row beside its twin; both in the same zone, seconds apart
    // at most: hours apart where one of them took the server's zone.
    const auto pairs = Live().Query(
        "SELECT b.FILE_NAME, b.FIRM_CODE, b.PRMY_TRNS_CLSS, b.ENT_CODE_VAL, b.USER_NAME, b.RMRK, "
        "s.FIRM_CODE, s.PRMY_TRNS_CLSS, s.ENT_CODE_VAL, s.USER_NAME, s.RMRK, "
        "abs(extract(epoch FROM b.LAST_UPD_DATE - s.LAST_UPD_DATE)) <= 5 "
        "FROM DOCUMENTS_MNG b LEFT JOIN DOCUMENTS_MNG s ON s.FILE_NAME = 's' || substr(b.FILE_NAME, 2) "
        "WHERE b.FILE_NAME LIKE 'b%'");
    ASSERT_EQ(pairs.size(), batch.size());
    for (const testing::SqlRow& pair : pairs) {
      const auto request = std::ranges::find(batch, pair[0], [](const AttachmentRequest& r) {
        return std::optional<std::string>(r.fileName);
      });
      ASSERT_NE(request, batch.end()) << *pair[0];
      const std::size_t i = static_cast<std::size_t>(request - batch.begin());
      const testing::SqlRow copied(pair.begin() + 1, pair.begin() + 6);
      const testing::SqlRow inserted(pair.begin() + 6, pair.begin() + 11);
      EXPECT_EQ(copied, inserted) << "text " << i;
      EXPECT_EQ(pair[5], batch[i].description) << "text " << i;
      EXPECT_EQ(pair[4], batch[i].userName) << "text " << i;
      EXPECT_EQ(pair[11], std::optional<std::string>("1")) << "text " << i;
    }
  }
}

// The same batches, on the same table contents, through RegisterTogether
// over ODBC and through COPY: the same failure kind, outcomes and rows.
TEST_P(CopyRegistrationTest, TellsTheOutcomesThatRegisterTogetherTells) {
  struct Case {
    std::vector<std::string> stored;
    std::vector<std::string> batch;
    std::optional<BatchFailureKind> kind;
    std::vector<RegistrationOutcome> outcomes;
  };
  using enum RegistrationOutcome;
  const std::vector<Case> cases = {
      {{}, {"a.pdf", "b.pdf", "c.pdf"}, kCommitted, {kRegistered, kRegistered, kRegistered}},
      {{}, {"a.pdf", "b.pdf", "a.pdf"}, kCommitted, {kRegistered, kRegistered, kAlreadyRegistered}},
      {{"b.pdf"},
       {"a.pdf", "b.pdf", "c.pdf", "b.pdf"},
       kCommitted,
       {kRegistered, kAlreadyRegistered, kRegistered, kAlreadyRegistered}},
      {{"a.pdf", "b\\x.pdf"}, {"b\\x.pdf", "a.pdf"}, kCommitted, {kAlreadyRegistered, kAlreadyRegistered}},
      // Names that a table comparing loosely would take for one.
      {{}, {"A.pdf", "a.pdf"}, BatchFailureKind::kUnfit, {}},
  };
  const BatchForm form = PrepareSessionForBatches(odbc);
  for (const Case& c : cases) {
    for (const BatchOrder order : {BatchOrder::kInsertFirst, BatchOrder::kNamesFirst}) {
      SCOPED_TRACE(std::string(OrderName(order)) + ", batch of " + std::to_string(c.batch.size()) + " with " +
                   std::to_string(c.stored.size()) + " stored");
      std::vector<AttachmentRequest> batch;
      for (const std::string& name : c.batch) batch.push_back(Request(name));
      std::vector<std::vector<testing::SqlRow>> rows;
      std::vector<AttemptView> attempts;
      for (const bool byCopy : {false, true}) {
        Live().CreateDocumentsTable();
        for (const std::string& name : c.stored) {
          Live().Execute("INSERT INTO DOCUMENTS_MNG (FILE_NAME) VALUES (" + testing::QuoteSqlText(name) + ")");
        }
        attempts.push_back(View(byCopy ? RegisterTogetherByCopy(session, batch, order)
                                       : RegisterTogether(odbc, batch, form, order)));
        rows.push_back(Live().Query("SELECT FILE_NAME, FIRM_CODE, ENT_CODE_VAL FROM DOCUMENTS_MNG ORDER BY 1"));
      }
      EXPECT_EQ(attempts[1].kind, c.kind) << attempts[1].errorText;
      EXPECT_EQ(attempts[1].outcomes, c.outcomes);
      EXPECT_EQ(attempts[1].kind, attempts[0].kind);
      EXPECT_EQ(attempts[1].outcomes, attempts[0].outcomes);
      EXPECT_EQ(attempts[1].metRegisteredFile, attempts[0].metRegisteredFile);
      EXPECT_EQ(rows[1], rows[0]);
    }
  }
}

// A text too long for its column fails the batch with nothing stored, as it
// fails the single INSERT: never cut.
TEST_P(CopyRegistrationTest, RefusesATextTooLongForItsColumnAndStoresNothing) {
  std::vector<AttachmentRequest> batch = {Request("fits.pdf"), Request("too-long.pdf")};
  batch[1].description = std::string(1001, 'x');
  for (const BatchOrder order : {BatchOrder::kInsertFirst, BatchOrder::kNamesFirst}) {
    SCOPED_TRACE(OrderName(order));
    const AttemptView attempt = View(RegisterTogetherByCopy(session, batch, order));
    EXPECT_EQ(attempt.kind, BatchFailureKind::kStatementFailed);
    EXPECT_EQ(attempt.errorCode, kDataTooLong) << attempt.errorText;
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(session.IsOpen());
  }
}

// A COPY that waits for another writer's uncommitted row of the same file
// ends at the command limit, with the time-out's code and nothing stored;
// the session takes the next batch.
TEST_P(CopyRegistrationTest, EndsACopyThatWaitsBeyondTheCommandLimit) {
  libpq::Session limited;
  ASSERT_TRUE(limited.Open(Live().ConnectionString(), {15, 1})) << limited.LastError().description;
  testing::HeldTransaction other(Live().ConnectionString());
  other.Execute("INSERT INTO DOCUMENTS_MNG (FILE_NAME) VALUES ('held.pdf')");
  const std::vector<AttachmentRequest> batch = {Request("free.pdf"), Request("held.pdf")};
  const AttemptView attempt = View(RegisterTogetherByCopy(limited, batch, BatchOrder::kInsertFirst));
  EXPECT_EQ(attempt.kind, BatchFailureKind::kStatementFailed);
  EXPECT_EQ(attempt.errorCode, kTimeoutExpired) << attempt.errorText;
  EXPECT_EQ(Count(), 0);
  const std::vector<AttachmentRequest> next = {Request("next.pdf")};
  EXPECT_EQ(View(RegisterTogetherByCopy(limited, next, BatchOrder::kInsertFirst)).kind, kCommitted);
}

// A COMMIT that succeeds with the warning of a cancelled wait for the
// synchronous standby is stored on the primary alone: no plain success. The
// server's answer is staged by a trigger that runs at COMMIT and raises the
// warning's English text; other warnings at COMMIT, of the same SQLSTATE,
// leave the commit confirmed.
TEST_P(CopyRegistrationTest, ACommitWithTheStandbysWaitCancelledIsNotConfirmed) {
  struct Case {
    std::string raise;
    bool confirmed;
  };
  const std::vector<Case> cases = {
      {"'canceling wait for synchronous replication due to user request'", false},
      {"'Warten auf die Ablieferung abgebrochen' USING ERRCODE = '01000'", true},
      {"'an unrelated warning'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raise);
    Live().CreateDocumentsTable();
    Live().Execute("CREATE OR REPLACE FUNCTION warn_at_commit() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$ BEGIN RAISE WARNING " + c.raise + "; RETURN NULL; END $$");
    Live().Execute("CREATE CONSTRAINT TRIGGER warn_at_commit AFTER INSERT ON DOCUMENTS_MNG DEFERRABLE INITIALLY "
                   "DEFERRED FOR EACH ROW EXECUTE FUNCTION warn_at_commit()");
    const std::vector<AttachmentRequest> batch = {Request("a.pdf")};
    const AttemptView attempt = View(RegisterTogetherByCopy(session, batch, BatchOrder::kInsertFirst));
    EXPECT_EQ(Count(), 1);
    if (c.confirmed) {
      EXPECT_EQ(attempt.kind, kCommitted) << attempt.errorText;
      continue;
    }
    EXPECT_EQ(attempt.kind, BatchFailureKind::kCommitInDoubt);
    EXPECT_EQ(attempt.failure, DatabaseFailure::kCommitNotConfirmed) << attempt.errorText;
    EXPECT_TRUE(attempt.outcomes.empty());
  }
}

// Rows go down the libpq channel only where it reaches the ODBC
// connection's own table: another schema's table of the same name, or
// another database of the same server, is refused with a reason.
TEST_P(CopyRegistrationTest, ProvesTheSameDatabaseAndRefusesAnother) {
  EXPECT_EQ(libpq::ProveSameDatabase(odbc, session), std::nullopt);

  testing::LiveDatabase otherSchema(GetParam());
  libpq::Session elsewhere;
  ASSERT_TRUE(elsewhere.Open(otherSchema.ConnectionString(), {})) << elsewhere.LastError().description;
  const std::optional<std::string> schemaReason = libpq::ProveSameDatabase(odbc, elsewhere);
  ASSERT_TRUE(schemaReason);
  EXPECT_NE(schemaReason->find("DOCUMENTS_MNG"), std::string::npos) << *schemaReason;

  libpq::Session otherDatabase;
  ASSERT_TRUE(otherDatabase.Open(
      testing::ReplaceConnectionStringValue(Live().ConnectionString(), "Database", "postgres"), {}))
      << otherDatabase.LastError().description;
  const std::optional<std::string> databaseReason = libpq::ProveSameDatabase(odbc, otherDatabase);
  ASSERT_TRUE(databaseReason);
  EXPECT_NE(databaseReason->find("database postgres"), std::string::npos) << *databaseReason;
}

TEST_P(CopyRegistrationTest, AWrongPasswordFailsWithAReasonThatDoesNotShowIt) {
  const std::string password = "Wr0ng-Secret-5150";
  libpq::Session wrong;
  EXPECT_FALSE(wrong.Open(testing::ReplaceConnectionStringValue(Live().ConnectionString(), "PWD", password,
                                                                {"Password"}),
                          {}));
  EXPECT_FALSE(wrong.IsOpen());
  const libpq::SessionError& error = wrong.LastError();
  EXPECT_EQ(error.sqlState, "08001");
  EXPECT_NE(error.description.find("password authentication failed"), std::string::npos) << error.description;
  EXPECT_EQ(error.description.find(password), std::string::npos) << error.description;
}

INSTANTIATE_TEST_SUITE_P(Live, CopyRegistrationTest, ::testing::ValuesIn(PostgresqlTarget()),
                         testing::LiveTargetName);

}  // namespace
}  // namespace vardocket
