// The transactions of a batch and how a failing record is found, on the
// scripted component: the order of calls that no real server shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/ado_database.h"
#include "import/database_batch_importer.h"
#include "support/fake_component.h"

namespace vardocket {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::FakeComponent;

// Builds `count` requests numbered from 1, so the second request is f2.pdf with document number 2;
// firm code and document type are the same for all.
std::vector<AttachmentRequest> Requests(int count) {
  std::vector<AttachmentRequest> requests;
  for (int i = 1; i <= count; ++i) {
    AttachmentRequest request;
    request.firmCode = 1;
    request.docType = 323;
    request.docNumber = std::to_string(i);
    request.fileName = "f" + std::to_string(i) + ".pdf";
    requests.push_back(request);
  }
  return requests;
}

// The transaction calls and statements, by name, in order.
std::vector<std::string> Sequence(const FakeComponent& fake) {
  std::vector<std::string> sequence;
  // Each recorded call is cut at its first '(' or '='. The four Connection transaction and execute
  // calls lose their 11-character "Connection." prefix, so "Connection.Execute(INSERT ...)"
  // becomes "Execute". A Recordset open of "SELECT 1" becomes "probe", and every other call is
  // dropped.
  for (const std::string& call : fake.CallsWithoutStateReads()) {
    const std::string name = call.substr(0, call.find_first_of("(="));
    if (name == "Connection.BeginTrans" || name == "Connection.CommitTrans" || name == "Connection.RollbackTrans" ||
        name == "Connection.Execute") {
      sequence.push_back(name.substr(11));
    } else if (call.rfind("Recordset.Open(SELECT 1)", 0) == 0) {
      sequence.push_back("probe");
    }
  }
  return sequence;
}

std::vector<RecordOutcome> Outcomes(const BatchAnswer& answer) {
  std::vector<RecordOutcome> outcomes;
  for (const BatchItemResult& result : answer.results) outcomes.push_back(result.outcome);
  return outcomes;
}

class DatabaseBatchImporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each Execute reports one row affected unless a test scripts otherwise. The password in the
    // connection string lets a test check that it never reaches a record's message. Clearing the
    // calls after Open makes each sequence start with the importer's own calls.
    fake.Script().recordsAffected = 1;
    database.SetConnectionString("DSN=x;PWD=secret");
    ASSERT_TRUE(database.Open());
    fake.ClearCalls();
  }
  FakeComponent fake;
  CADODatabase database;
};

TEST_F(DatabaseBatchImporterTest, ABatchIsOneTransaction) {
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(Requests(3));
  EXPECT_THAT(Sequence(fake), ElementsAre("BeginTrans", "Execute", "Execute", "Execute", "CommitTrans"));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered,
                                            RecordOutcome::kRegistered));
  EXPECT_FALSE(answer.stopMessage);
}

TEST_F(DatabaseBatchImporterTest, AFailingRecordIsRedoneAloneAndItsNeighboursCommitted) {
  // The second INSERT fails in the batch and again alone.
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL), 2);
  // The second and fourth Execute calls fail. The batch's second INSERT fails and rolls back.
  // Record 1 is redone alone (third Execute). Record 2 is redone alone (fourth Execute) and fails
  // again.
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL), 4);
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(Requests(4));
  // Records redone alone run without BeginTrans. After the lone failure, a successful probe shows
  // that the connection is still there. Records 3 and 4 then go in a new transaction.
  EXPECT_THAT(Sequence(fake),
              ElementsAre("BeginTrans", "Execute", "Execute", "RollbackTrans",  // the batch, up to the failure
                          "Execute",                                            // the one before it, alone
                          "Execute", "probe",                                   // the failing one, alone
                          "BeginTrans", "Execute", "Execute", "CommitTrans"));  // the rest
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kFailed,
                                            RecordOutcome::kRegistered, RecordOutcome::kRegistered));
  // The failed record's message carries the INSERT with its file name. The connection string's
  // password never appears in it.
  EXPECT_THAT(answer.results[1].message,
              StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG"));
  EXPECT_THAT(answer.results[1].message, HasSubstr("'f2.pdf'"));
  EXPECT_THAT(answer.results[1].message, Not(HasSubstr("secret")));
  EXPECT_FALSE(answer.stopMessage);
}

TEST_F(DatabaseBatchImporterTest, ALostConnectionThatCannotBeReopenedStopsTheRun) {
  // With no call count, every Execute, probe and reopen fails. All three records fail, and the run
  // stops with a message. The last record's message asks for the file to be run again.
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL));
  fake.FailCall("Recordset.Open", _com_error(kE_FAIL));
  fake.FailCall("Connection.Open", _com_error(kE_FAIL));
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(Requests(3));
  ASSERT_TRUE(answer.stopMessage);
  EXPECT_THAT(*answer.stopMessage, HasSubstr("The connection to the database was lost"));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kFailed, RecordOutcome::kFailed, RecordOutcome::kFailed));
  EXPECT_THAT(answer.results[2].message, HasSubstr("run the same file again"));
  // Nothing is committed.
  EXPECT_THAT(Sequence(fake), Not(::testing::Contains("CommitTrans")));
}

TEST_F(DatabaseBatchImporterTest, AFileAlreadyThereIsAlreadyRegistered) {
  // The first Recordset open returns one row and the next returns none. The record whose lookup
  // finds a row is told as already registered rather than inserted again.
  fake.Script().rowsOfNextOpens = {1, 0};
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(Requests(2));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kAlreadyRegistered, RecordOutcome::kRegistered));
}

}  // namespace
}  // namespace vardocket
