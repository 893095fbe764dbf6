/*
 * Drives ApplyRegistrationRuleToKnownOutcome through a scripted database component and checks how
 * it recovers from each kind of database failure, judged by the statements it sends and the result
 * it returns. The fixture opens a CADODatabase and clears the recorded calls. It also replaces the
 * recovery policy's clock and pause, so time advances only by the pauses the code asks for, and
 * each pause is recorded. Failures are injected by kind on Execute, and scripted row counts for
 * successive recordset opens tell the code whether the file is already there.
 */
#include "attachment/registration_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "database/ado_database.h"
#include "support/fake_component.h"
#include "support/tool_settings.h"

namespace vardocket {
namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::Ge;
using ::testing::HasSubstr;
using ::testing::Le;
using testing::FakeComponent;
using testing::ScopedToolSettings;

// The lookup by file name alone that starts each INSERT attempt and, after a lost connection,
// tells whether the lost INSERT was stored.
constexpr const char* kSelectSent =
    "Recordset.Open(SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = ?) with ('scan.pdf')";
// The lookup by the full key that, after a lost connection during a rollback, tells whether the
// DELETE took effect; the entity code '0000123450007' carries the request's document number 12345
// and line number 7.
constexpr const char* kRowSent =
    "Recordset.Open(SELECT * FROM DOCUMENTS_MNG WHERE FIRM_CODE = ? AND PRMY_TRNS_CLSS = ? and ENT_CODE_VAL = ? "
    "AND FILE_NAME = ?) with (1, 323, '0000123450007', 'scan.pdf')";
// The INSERT for ExampleRequest(false); its values follow the request's fields, with the
// description as RMRK and the time taken by the database.
constexpr const char* kInsertSent =
    "Connection.Execute(INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, "
    "LAST_UPD_DATE, RMRK) VALUES (?, ?, ?, ?, ?, SYSDATE, ?)) with (1, 323, '0000123450007', 'scan.pdf', 'anna', "
    "'invoice copy')";
// The DELETE for ExampleRequest(true), keyed exactly like kRowSent.
constexpr const char* kDeleteSent =
    "Connection.Execute(DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = ? AND PRMY_TRNS_CLSS = ? and ENT_CODE_VAL = ? "
    "AND FILE_NAME = ?) with (1, 323, '0000123450007', 'scan.pdf')";
// The reopen uses the connection string that was set on the database before the failure.
constexpr const char* kReopenSent = "Connection.Open(DSN=erp)";

// The one request every test applies; rollback picks the DELETE path instead of the
// lookup-then-INSERT path, as the expected sequences show.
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

// The kind set on the error, not its text, is what the tests vary to pick a recovery path; the
// description still reappears in failureText.
_com_error ErrorOfKind(DatabaseFailure kind, const std::string& description) {
  _com_error error(kE_FAIL, "PostgreSQL", description);
  error.SetFailure(kind);
  return error;
}

// The statements and the opening of the connection, in order.
std::vector<std::string> Sent(const FakeComponent& fake) {
  std::vector<std::string> sent;
  // rfind at position 0 is a prefix test, so property sets and state reads are dropped and only
  // statements and connection opens remain.
  for (const std::string& call : fake.Calls()) {
    if (call.rfind("Recordset.Open(", 0) == 0 || call.rfind("Connection.Execute(", 0) == 0 ||
        call.rfind("Connection.Open(", 0) == 0) {
      sent.push_back(call);
    }
  }
  return sent;
}

class RegistrationRecoveryTest : public ::testing::Test {
 protected:
  // Calls are cleared after the first Open so it never shows in Sent, and recordsAffected is 1 so
  // each statement that runs reports one row.
  void SetUp() override {
    database.SetConnectionString("DSN=erp");
    // This 10-second connection time limit is what bounds the reopen attempts when the connection
    // cannot be opened again.
    database.SetConnectionTimeout(10);
    ASSERT_TRUE(database.Open());
    fake.ClearCalls();
    fake.Script().recordsAffected = 1;
    // Time passes only while the recovery pauses.
    policy.reopen.clock = [this] { return std::chrono::steady_clock::time_point(slept); };
    // Each requested pause is recorded and added to slept, which the clock reads, so tests can
    // check both how many pauses there were and their total length.
    policy.reopen.pause = [this](std::chrono::milliseconds pause) {
      pauses.push_back(pause);
      slept += pause;
    };
  }

  // Applies ExampleRequest with an empty third argument and the fixture's policy, keeping
  // failureText for the matchers.
  RegistrationResult Apply(bool rollback) {
    RegistrationResult result = ApplyRegistrationRuleToKnownOutcome(database, ExampleRequest(rollback), {}, policy);
    failureText = result.failureText;
    return result;
  }

  FakeComponent fake;
  // A settings file with only an empty General section stays in place for each test.
  ScopedToolSettings settings{"[General]\n"};
  CADODatabase database;
  RecoveryPolicy policy;
  std::vector<std::chrono::milliseconds> pauses;
  // Starts at zero, so the replaced clock begins at the steady clock's epoch.
  std::chrono::milliseconds slept{0};
  std::string failureText;
};

TEST_F(RegistrationRecoveryTest, ATransactionConflictIsTriedAgainAfterAShortRandomPause) {
  // Ordinal 1 makes only the first Execute fail, so the second INSERT succeeds after one pause.
  fake.FailCall("Connection.Execute", ErrorOfKind(DatabaseFailure::kTransactionConflict, "Deadlock found"), 1);
  const RegistrationResult result = Apply(false);
  EXPECT_EQ(result.outcome, RegistrationOutcome::kRegistered);
  EXPECT_EQ(result.count, 1);
  EXPECT_EQ(Sent(fake), (std::vector<std::string>{kSelectSent, kInsertSent, kSelectSent, kInsertSent}));
  ASSERT_EQ(pauses.size(), 1u);
  // The pause length is random, so only its bounds are checked.
  EXPECT_THAT(pauses, Each(AllOf(Ge(policy.shortestConflictPause), Le(policy.longestConflictPause))));
}

TEST_F(RegistrationRecoveryTest, ConflictsToTheLastTryLeaveTheTableToDecide) {
  const struct {
    const char* name;
    long rowsAtTheEnd;
    RegistrationOutcome outcome;
    int count;
  } cases[] = {
      {"the file is there now", 1, RegistrationOutcome::kAlreadyRegistered, 1},
      {"the file is not there", 0, RegistrationOutcome::kFailed, 0},
  };
  for (const auto& c : cases) {
    FakeComponent scripted;
    CADODatabase fresh;
    fresh.SetConnectionString("DSN=erp");
    ASSERT_TRUE(fresh.Open());
    scripted.ClearCalls();
    // Without an ordinal every Execute conflicts, so no INSERT succeeds.
    scripted.FailCall("Connection.Execute", ErrorOfKind(DatabaseFailure::kTransactionConflict, "Deadlock found"));
    // The first three lookups find nothing, so each try inserts; the fourth comes after the last
    // failed INSERT and decides: one row gives kAlreadyRegistered with count 1, none gives kFailed
    // with count 0.
    scripted.Script().rowsOfNextOpens = {0, 0, 0, c.rowsAtTheEnd};
    const RegistrationResult result =
        ApplyRegistrationRuleToKnownOutcome(fresh, ExampleRequest(false), {}, policy);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.count, c.count) << c.name;
    // Three INSERT tries in all, then one last lookup and no further INSERT.
    EXPECT_EQ(Sent(scripted), (std::vector<std::string>{kSelectSent, kInsertSent, kSelectSent, kInsertSent,
                                                        kSelectSent, kInsertSent, kSelectSent}))
        << c.name;
  }
}

TEST_F(RegistrationRecoveryTest, ALostConnectionIsOpenedAgainAndTheTableTellsTheOutcome) {
  const struct {
    const char* name;
    bool rollback;
    std::vector<long> rowsFound;  // what each query finds, in order
    RegistrationOutcome outcome;
    std::vector<std::string> sent;
  } cases[] = {
      {"the lost INSERT was stored", false, {0, 1}, RegistrationOutcome::kRegistered,
       {kSelectSent, kInsertSent, kReopenSent, kSelectSent}},
      {"the lost INSERT was not stored: inserted again", false, {0, 0, 0}, RegistrationOutcome::kRegistered,
       {kSelectSent, kInsertSent, kReopenSent, kSelectSent, kSelectSent, kInsertSent}},
      {"the lost DELETE took effect", true, {0}, RegistrationOutcome::kRolledBack,
       {kDeleteSent, kReopenSent, kRowSent}},
      {"the lost DELETE did not: deleted again", true, {1}, RegistrationOutcome::kRolledBack,
       {kDeleteSent, kReopenSent, kRowSent, kDeleteSent}},
  };
  for (const auto& c : cases) {
    // Each case builds its own component and database, so recorded calls and scripted rows don't
    // carry over from the previous case.
    FakeComponent scripted;
    CADODatabase fresh;
    fresh.SetConnectionString("DSN=erp");
    ASSERT_TRUE(fresh.Open());
    scripted.ClearCalls();
    scripted.Script().recordsAffected = 1;
    // For {0, 0, 0}, the check after reopening finds nothing, then a fresh attempt looks up again,
    // finds nothing and inserts.
    scripted.Script().rowsOfNextOpens = c.rowsFound;
    // Only the first Execute loses the connection, so a repeated INSERT or DELETE succeeds.
    scripted.FailCall("Connection.Execute",
                      ErrorOfKind(DatabaseFailure::kConnectionLost, "server closed the connection unexpectedly"), 1);
    const RegistrationResult result =
        ApplyRegistrationRuleToKnownOutcome(fresh, ExampleRequest(c.rollback), {}, policy);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.count, 1) << c.name;
    EXPECT_EQ(Sent(scripted), c.sent) << c.name;
  }
}

TEST_F(RegistrationRecoveryTest, AConnectionThatCannotBeOpenedAgainLeavesTheOutcomeUnknown) {
  fake.FailCall("Connection.Execute",
                ErrorOfKind(DatabaseFailure::kConnectionLost, "server closed the connection unexpectedly"), 1);
  // Scripted after SetUp's Open, this fails only the reopen attempts.
  fake.FailCall("Connection.Open", _com_error(kE_FAIL, "PostgreSQL", "Connection refused"));
  const RegistrationResult result = Apply(false);
  EXPECT_EQ(result.outcome, RegistrationOutcome::kFailed);
  EXPECT_EQ(result.count, 0);
  // failureText joins the lost connection's description, the note that the outcome is unknown, and
  // the reopen's error.
  EXPECT_THAT(failureText, AllOf(HasSubstr("server closed the connection unexpectedly"),
                                 HasSubstr("The statement's outcome is unknown"), HasSubstr("Connection refused")));
  // The attempts stopped once the connection's time limit had passed.
  EXPECT_GE(slept, std::chrono::seconds(10));
  // The last pause begins before the 10-second limit has passed, so the total can exceed it by at
  // most one kLongestPause.
  EXPECT_LT(slept, std::chrono::seconds(10) + ReopenPolicy::kLongestPause);
}

TEST_F(RegistrationRecoveryTest, ACommitTheStandbyDidNotConfirmIsNoSuccessAndIsNotTriedAgain) {
  fake.FailCall("Connection.Execute",
                ErrorOfKind(DatabaseFailure::kCommitNotConfirmed, "canceling wait for synchronous replication"), 1);
  const RegistrationResult result = Apply(false);
  EXPECT_EQ(result.outcome, RegistrationOutcome::kNotConfirmed);
  EXPECT_EQ(result.count, 0);
  EXPECT_THAT(failureText, HasSubstr("canceling wait for synchronous replication"));
  // Only the lookup and the one INSERT are sent: this kind gets no pause, reopen or second lookup.
  EXPECT_EQ(Sent(fake), (std::vector<std::string>{kSelectSent, kInsertSent}));
}

}  // namespace
}  // namespace vardocket
