#include "attachment/register_attachment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/ado_database.h"
#include "support/fake_component.h"
#include "support/tool_settings.h"

namespace vardocket {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::FakeComponent;
using testing::ScopedToolSettings;

constexpr const char* kSelect = "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = 'scan.pdf'";
constexpr const char* kInsert =
    "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, "
    "LAST_UPD_DATE, RMRK) VALUES (1, 323, '0000123450007', 'scan.pdf', 'anna', SYSDATE, 'invoice copy')";
constexpr const char* kDelete =
    "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 1 AND PRMY_TRNS_CLSS = 323 and ENT_CODE_VAL = "
    "'0000123450007' AND FILE_NAME = 'scan.pdf'";
// The same statements as they reach the component: placeholders, values beside.
constexpr const char* kSelectSent =
    "Recordset.Open(SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = ?) with ('scan.pdf')";
constexpr const char* kInsertSent =
    "Connection.Execute(INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, "
    "LAST_UPD_DATE, RMRK) VALUES (?, ?, ?, ?, ?, SYSDATE, ?)) with (1, 323, '0000123450007', 'scan.pdf', 'anna', "
    "'invoice copy')";
constexpr const char* kDeleteSent =
    "Connection.Execute(DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = ? AND PRMY_TRNS_CLSS = ? and ENT_CODE_VAL = ? "
    "AND FILE_NAME = ?) with (1, 323, '0000123450007', 'scan.pdf')";

AttachmentRequest ExampleRequest(bool rollback) {
  AttachmentRequest request;
  request.firmCode = 1;
  request.docType = 323;
  request.docNumber = "12345";
  request.fileName = "scan.pdf";
  request.userName = "anna";
  request.description = "invoice copy";
  request.lineNumber = 7;
  request.rollback = rollback;
  return request;
}

// The statements a run sent, without the property writes and reads around them.
std::vector<std::string> StatementsSent(const FakeComponent& fake) {
  std::vector<std::string> sent;
  for (const std::string& call : fake.Calls()) {
    if (call.rfind("Recordset.Open(", 0) == 0 || call.rfind("Connection.Execute(", 0) == 0) sent.push_back(call);
  }
  return sent;
}

class RegisterAttachmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database.SetConnectionString("DSN=erp");
    ASSERT_TRUE(database.Open());
    fake.ClearCalls();
  }

  FakeComponent fake;
  ScopedToolSettings settings{"[General]\nDetailedLog=1\n"};
  CADODatabase database;
};

TEST_F(RegisterAttachmentTest, OutcomesByPath) {
  const struct {
    const char* name;
    bool rollback;
    long existingRows;
    long recordsAffected;
    int expectedResult;
    std::string expectedStatement;
    std::vector<std::string> expectedSent;
    std::string expectedLog;
  } cases[] = {
      {"new file", false, 0, 1, 1, kInsert,
       {kSelectSent, kInsertSent},
       std::string("Quary:") + kInsert + "\n"},
      {"insert that affects nothing", false, 0, 0, 0, kInsert,
       {kSelectSent, kInsertSent},
       std::string("Quary:") + kInsert + "\n"},
      {"file registered already", false, 1, 0, 1, kSelect,
       {kSelectSent},
       std::string("File Already Exists in Quary:") + kSelect + "\n"},
      {"file registered twice already", false, 2, 0, 1, kSelect,
       {kSelectSent},
       std::string("File Already Exists in Quary:") + kSelect + "\n"},
      {"rollback of a registered file", true, 1, 1, 1, kDelete,
       {kDeleteSent}, std::string("Quary:") + kDelete + "\n"},
      {"rollback that matches nothing", true, 0, 0, 0, kDelete,
       {kDeleteSent}, std::string("Quary:") + kDelete + "\n"},
      {"rollback that matches several rows", true, 0, 3, 3, kDelete,
       {kDeleteSent}, std::string("Quary:") + kDelete + "\n"},
  };
  for (const auto& c : cases) {
    fake.ClearCalls();
    fake.Script().rows = c.existingRows;
    fake.Script().recordsAffected = c.recordsAffected;
    std::string statement;
    int result = 0;
    const std::string shown = testing::CaptureShownText(
        [&] { result = RegisterAttachment(database, ExampleRequest(c.rollback), statement); });
    EXPECT_EQ(result, c.expectedResult) << c.name;
    EXPECT_EQ(statement, c.expectedStatement) << c.name;
    EXPECT_EQ(StatementsSent(fake), c.expectedSent) << c.name;
    EXPECT_EQ(shown, c.expectedLog) << c.name;
  }
}

TEST_F(RegisterAttachmentTest, DuplicateCheckRecordsetIsClosedBeforeTheInsert) {
  fake.Script().rows = 0;
  fake.Script().recordsAffected = 1;
  std::string statement;
  testing::CaptureShownText([&] { RegisterAttachment(database, ExampleRequest(false), statement); });
  const std::vector<std::string> calls = fake.CallsWithoutStateReads();
  const auto open = std::find(calls.begin(), calls.end(), kSelectSent);
  const auto execute = std::find(calls.begin(), calls.end(), kInsertSent);
  ASSERT_NE(open, calls.end());
  ASSERT_NE(execute, calls.end());
  EXPECT_THAT(std::vector<std::string>(open, execute),
              ElementsAre(kSelectSent, "Recordset.RecordCount",
                          "Recordset.Sort=\"\"", "Recordset.Close", "Connection.CursorLocation=3"));
}

TEST_F(RegisterAttachmentTest, FailedDuplicateCheckStillAttemptsTheInsert) {
  fake.FailCall("Recordset.Open", _com_error(kTableNotFound, "SQLite", "no such table"));
  fake.FailCall("Connection.Execute", _com_error(kTableNotFound, "SQLite", "no such table"));
  std::string statement;
  int result = -1;
  testing::CaptureShownText([&] { result = RegisterAttachment(database, ExampleRequest(false), statement); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(statement, kInsert);
  EXPECT_THAT(StatementsSent(fake), ElementsAre(kSelectSent, kInsertSent));
  EXPECT_THAT(database.GetLastErrorString(), HasSubstr("Code = 80040e37"));
}

TEST_F(RegisterAttachmentTest, ErrorWhileCountingReachesTheCallerBeforeAnyChange) {
  for (const char* failing : {"Recordset.RecordCount", "Recordset.Close"}) {
    FakeComponent fresh;  // a new script per case
    CADODatabase db;
    db.SetConnectionString("DSN=erp");
    ASSERT_TRUE(db.Open());
    fresh.Script().rows = 0;
    fresh.FailCall(failing, _com_error(kE_FAIL));
    std::string statement;
    EXPECT_THROW(RegisterAttachment(db, ExampleRequest(false), statement), _com_error) << failing;
    EXPECT_THAT(StatementsSent(fresh), ElementsAre(kSelectSent)) << failing;
  }
}

// A caller that loses the race for a new file to another one: its INSERT is
// refused by the unique index. When the file is registered by then, the call
// ends as if it had found the file in its check; anything else stays a failure.
TEST_F(RegisterAttachmentTest, AnInsertRefusedByTheUniqueIndexChecksAgain) {
  const _com_error uniqueViolation(kIntegrityViolation, "MariaDB", "Duplicate entry 'scan.pdf' for key 'FILE_NAME'");
  const _com_error otherFailure(kDataTooLong, "MariaDB", "Data too long for column");
  const struct {
    const char* name;
    _com_error insertError;
    long rowsAtTheSecondCheck;
    int expectedResult;
    std::string expectedStatement;
    std::vector<std::string> expectedSent;
    std::string expectedLog;
  } cases[] = {
      {"unique violation, then registered", uniqueViolation, 1, 1, kSelect,
       {kSelectSent, kInsertSent, kSelectSent},
       std::string("Quary:") + kInsert + "\nFile Already Exists in Quary:" + kSelect + "\n"},
      {"unique violation, still not registered", uniqueViolation, 0, 0, kInsert,
       {kSelectSent, kInsertSent, kSelectSent}, std::string("Quary:") + kInsert + "\n"},
      {"another failure", otherFailure, 1, 0, kInsert, {kSelectSent, kInsertSent},
       std::string("Quary:") + kInsert + "\n"},
  };
  for (const auto& c : cases) {
    FakeComponent fresh;  // a new script per case
    CADODatabase db;
    db.SetConnectionString("DSN=erp");
    ASSERT_TRUE(db.Open());
    fresh.Script().rowsOfNextOpens = {0, c.rowsAtTheSecondCheck};
    fresh.FailCall("Connection.Execute", c.insertError);
    std::string statement;
    int result = -1;
    const std::string shown =
        testing::CaptureShownText([&] { result = RegisterAttachment(db, ExampleRequest(false), statement); });
    EXPECT_EQ(result, c.expectedResult) << c.name;
    EXPECT_EQ(statement, c.expectedStatement) << c.name;
    EXPECT_EQ(StatementsSent(fresh), c.expectedSent) << c.name;
    EXPECT_EQ(shown, c.expectedLog) << c.name;
    // The refusal stays the database's last error, for a caller that reports it.
    EXPECT_EQ(db.GetLastErrorCode(), c.insertError.Error()) << c.name;
  }
}

TEST_F(RegisterAttachmentTest, ARollbackRefusedByAnIntegrityRuleIsNotCheckedAgain) {
  fake.Script().rows = 1;
  fake.FailCall("Connection.Execute", _com_error(kIntegrityViolation, "PostgreSQL", "violates foreign key"));
  std::string statement;
  int result = -1;
  testing::CaptureShownText([&] { result = RegisterAttachment(database, ExampleRequest(true), statement); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(statement, kDelete);
  EXPECT_THAT(StatementsSent(fake), ElementsAre(kDeleteSent));
}

TEST_F(RegisterAttachmentTest, DetailedLogOffShowsNothing) {
  ScopedToolSettings quiet("[General]\nDetailedLog=0\n");
  fake.Script().rows = 1;
  std::string statement;
  const std::string shown =
      testing::CaptureShownText([&] { RegisterAttachment(database, ExampleRequest(false), statement); });
  EXPECT_EQ(shown, "");
}

// The outcome told beside the count: a rollback that ran and matched nothing
// is "not found", one whose DELETE failed is "failed", though both count 0;
// a file found after a lost race is "already registered". The rule itself
// (ApplyRegistrationRule) gives the same outcome, count and statement and
// writes nothing, even with the detailed log on; NoteInDetailedLog and
// RegisterAttachment write its lines.
TEST(RegisterAttachmentWithOutcome, OutcomeAndCountByPath) {
  const _com_error uniqueViolation(kIntegrityViolation, "MariaDB", "Duplicate entry 'scan.pdf' for key 'FILE_NAME'");
  const _com_error lostSession(kE_FAIL, "PostgreSQL", "server closed the connection unexpectedly");
  using enum RegistrationOutcome;
  const struct {
    const char* name;
    bool rollback;
    std::vector<long> rowsOfChecks;
    long recordsAffected;
    std::optional<_com_error> executeError;
    RegistrationOutcome expectedOutcome;
    int expectedCount;
  } cases[] = {
      {"new file", false, {0}, 1, std::nullopt, kRegistered, 1},
      {"insert that affects nothing", false, {0}, 0, std::nullopt, kFailed, 0},
      {"file registered already", false, {1}, 0, std::nullopt, kAlreadyRegistered, 1},
      {"insert refused, then registered", false, {0, 1}, 0, uniqueViolation, kAlreadyRegistered, 1},
      {"insert refused, still not registered", false, {0, 0}, 0, uniqueViolation, kFailed, 0},
      {"insert that fails", false, {0}, 0, lostSession, kFailed, 0},
      {"rollback of a registered file", true, {}, 1, std::nullopt, kRolledBack, 1},
      {"rollback that matches nothing", true, {}, 0, std::nullopt, kNotFound, 0},
      {"rollback that fails", true, {}, 0, lostSession, kFailed, 0},
      {"rollback that matches several rows", true, {}, 3, std::nullopt, kFailed, 3},
  };
  for (const auto& c : cases) {
    // Runs `flow` on a fresh script of this case; gives its statement.
    const auto runCase = [&](auto flow) {
      FakeComponent fake;
      ScopedToolSettings settings{"[General]\nDetailedLog=1\n"};
      CADODatabase database;
      database.SetConnectionString("DSN=erp");
      EXPECT_TRUE(database.Open());
      fake.Script().rowsOfNextOpens = c.rowsOfChecks;
      fake.Script().recordsAffected = c.recordsAffected;
      if (c.executeError) fake.FailCall("Connection.Execute", *c.executeError);
      std::string statement;
      const std::string log = testing::CaptureShownText([&] { flow(database, statement); });
      return std::pair{statement, log};
    };
    // The rule with the detailed-log lines, as the registration run applies it.
    RegistrationResult result;
    const auto [unusedStatement, log] = runCase([&](CADODatabase& database, std::string&) {
      result = ApplyRegistrationRule(database, ExampleRequest(c.rollback), NoteInDetailedLog);
    });
    EXPECT_EQ(result.outcome, c.expectedOutcome) << c.name;
    EXPECT_EQ(result.count, c.expectedCount) << c.name;
    EXPECT_THAT(log, HasSubstr("Quary:" + result.statement + "\n")) << c.name;
    // RegisterAttachment is the same flow, its result the count, its
    // statement the rule's.
    int count = -1;
    const auto [plainStatement, plainLog] = runCase([&](CADODatabase& database, std::string& shown) {
      count = RegisterAttachment(database, ExampleRequest(c.rollback), shown);
    });
    EXPECT_EQ(count, c.expectedCount) << c.name;
    EXPECT_EQ(plainStatement, result.statement) << c.name;
    EXPECT_EQ(plainLog, log) << c.name;
    // The rule itself: the same value, nothing written.
    RegistrationResult rule;
    const auto [unused, ruleLog] = runCase([&](CADODatabase& database, std::string&) {
      rule = ApplyRegistrationRule(database, ExampleRequest(c.rollback));
    });
    EXPECT_EQ(rule.outcome, c.expectedOutcome) << c.name;
    EXPECT_EQ(rule.count, c.expectedCount) << c.name;
    EXPECT_EQ(rule.statement, result.statement) << c.name;
    EXPECT_EQ(ruleLog, "") << c.name;
  }
}

}  // namespace
}  // namespace vardocket
