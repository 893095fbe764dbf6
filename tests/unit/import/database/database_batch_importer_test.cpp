// The statements and transactions of a batch, when it goes together and when
// one request at a time, and how a failing record is found, on the scripted
// component: the order of calls that no real server shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "database/ado_database.h"
#include "import/database/database_batch_importer.h"
#include "platform/stop_signals.h"
#include "support/fake_component.h"

namespace vardocket {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::FakeComponent;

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
  for (const std::string& call : fake.CallsWithoutStateReads()) {
    const std::string name = call.substr(0, call.find_first_of("(="));
    if (name == "Connection.BeginTrans" || name == "Connection.CommitTrans" || name == "Connection.RollbackTrans" ||
        name == "Connection.Execute") {
      sequence.push_back(name.substr(11));
    } else if (call.rfind("Recordset.Open(SELECT 1)", 0) == 0) {
      sequence.push_back("probe");
    } else if (call.rfind("Recordset.Open(SELECT FILE_NAME", 0) == 0) {
      sequence.push_back("names");
    } else if (call.rfind("Recordset.Open(SELECT *", 0) == 0) {
      sequence.push_back("check");
    } else if (call.rfind("Recordset.Open(SELECT SUM(VARIABLE_VALUE)", 0) == 0) {
      sequence.push_back("aborts");
    }
  }
  return sequence;
}

_com_error ErrorMeaning(DatabaseFailure failure, HRESULT code = kE_FAIL) {
  _com_error error(code);
  error.SetFailure(failure);
  return error;
}

std::vector<RecordOutcome> Outcomes(const BatchAnswer& answer) {
  std::vector<RecordOutcome> outcomes;
  for (const BatchItemResult& result : answer.results) outcomes.push_back(result.outcome);
  return outcomes;
}

class DatabaseBatchImporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.Script().recordsAffected = 1;
    database.SetConnectionString("DSN=x;PWD=secret");
    ASSERT_TRUE(database.Open());
    fake.ClearCalls();
  }
  FakeComponent fake;
  CADODatabase database;
};

TEST_F(DatabaseBatchImporterTest, ABatchGoesTogetherInOneTransaction) {
  fake.Script().recordsAffected = 3;
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(Requests(3));
  EXPECT_THAT(Sequence(fake), ElementsAre("BeginTrans", "names", "Execute", "CommitTrans"));
  EXPECT_THAT(fake.Calls(), Contains("Recordset.Open(SELECT FILE_NAME FROM DOCUMENTS_MNG WHERE FILE_NAME IN (?, ?, ?)) "
                                     "with ('f1.pdf', 'f2.pdf', 'f3.pdf')"));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered,
                                            RecordOutcome::kRegistered));
  EXPECT_FALSE(answer.stopMessage);
}

TEST_F(DatabaseBatchImporterTest, OnPostgresqlTheNamesGoAsOneArrayLookedUpInTheIndex) {
  fake.Script().dbmsName = "PostgreSQL";
  fake.Script().recordsAffected = 2;
  std::vector<AttachmentRequest> requests = Requests(2);
  requests[1].fileName = "a\"b\\c.pdf";
  DatabaseBatchImporter importer(database);
  importer.ImportBatch(requests);
  EXPECT_THAT(fake.Calls(), Contains("Connection.Execute(SET enable_seqscan = off)"));
  EXPECT_THAT(fake.Calls(), Contains("Recordset.Open(SELECT FILE_NAME FROM DOCUMENTS_MNG WHERE FILE_NAME = ANY "
                                     "(CAST(? AS VARCHAR[]))) with ('{\"f1.pdf\",\"a\\\"b\\\\c.pdf\"}')"));
}

TEST_F(DatabaseBatchImporterTest, OnPostgresqlTheRowsGoAsArraysAndABatchThatMetAnotherWritersRowIsTriedAgain) {
  fake.Script().dbmsName = "PostgreSQL";
  // The names query finds nothing and the INSERT meets the unique index:
  // another writer stored f2 in between. Tried again, the names query finds
  // f2. (The first Execute is the session's set-up.)
  fake.FailCall("Connection.Execute", _com_error(kIntegrityViolation), 2);
  fake.Script().rowsOfNextOpens = {0, 0, 0, 1, 0};  // no unique index; names; probe; names
  fake.Script().rowTexts = {"f2.pdf"};
  fake.Script().recordsAffected = 1;
  std::vector<AttachmentRequest> requests = Requests(2);
  std::swap(requests[0], requests[1]);  // the rows go in in name order all the same
  requests[1].userName = "a\"n";
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(requests);
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kAlreadyRegistered, RecordOutcome::kRegistered));
  EXPECT_THAT(fake.Calls(),
              Contains("Connection.Execute(INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, "
                       "FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) SELECT f, t, e, n, u, SYSDATE, r FROM unnest(CAST(? "
                       "AS INTEGER[]), CAST(? AS INTEGER[]), CAST(? AS VARCHAR[]), CAST(? AS VARCHAR[]), CAST(? AS "
                       "VARCHAR[]), CAST(? AS VARCHAR[])) AS batch(f, t, e, n, u, r)) with ('{1,1}', '{323,323}', "
                       "'{\"0000000010001\",\"0000000020001\"}', '{\"f1.pdf\",\"f2.pdf\"}', "
                       "'{\"a\\\"n\",\"\"}', '{\"\",\"\"}')"));
  // The session's set-up; the batch that met the other writer's row, rolled back; the batch again.
  EXPECT_THAT(Sequence(fake), ElementsAre("Execute", "BeginTrans", "names", "Execute", "RollbackTrans", "probe",
                                          "BeginTrans", "names", "Execute", "CommitTrans"));
}

// Where the table refuses a second row of a file name, a batch is inserted
// before anything is looked up; one whose INSERT meets a file of the table is
// rolled back and goes names first, and so do the batches after it until one
// finds no file of the table.
TEST_F(DatabaseBatchImporterTest, WhereFileNamesAreUniqueBatchesOfNewFilesAreInsertedWithoutTheNamesQuery) {
  fake.Script().dbmsName = "PostgreSQL";
  fake.Script().rowsOfNextOpens = {1};  // the table's unique index on FILE_NAME
  fake.Script().rowTexts = {"1"};
  DatabaseBatchImporter importer(database);
  std::vector<AttachmentRequest> requests = Requests(8);
  auto batch = [&](std::size_t first) {
    return Outcomes(importer.ImportBatch(std::span(requests).subspan(first, 2)));
  };
  fake.Script().recordsAffected = 2;
  EXPECT_THAT(batch(0), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered));
  // The first Execute is the session's set-up, the second the INSERT above.
  fake.FailCall("Connection.Execute", _com_error(kIntegrityViolation), 3);
  fake.Script().rowsOfNextOpens = {1, 0};
  fake.Script().rowTexts = {"f3.pdf"};
  fake.Script().recordsAffected = 1;
  EXPECT_THAT(batch(2), ElementsAre(RecordOutcome::kAlreadyRegistered, RecordOutcome::kRegistered));
  fake.Script().recordsAffected = 2;
  EXPECT_THAT(batch(4), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered));
  EXPECT_THAT(batch(6), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered));
  EXPECT_THAT(Sequence(fake), ElementsAre("Execute",                                                   //
                                          "BeginTrans", "Execute", "CommitTrans",                      // f1, f2
                                          "BeginTrans", "Execute", "RollbackTrans",                    // f3 met
                                          "BeginTrans", "names", "Execute", "CommitTrans",             // f3, f4
                                          "BeginTrans", "names", "Execute", "CommitTrans",             // f5, f6
                                          "BeginTrans", "Execute", "CommitTrans"));                    // f7, f8
}

// MariaDB from 10.6 on: the names as a JSON document, the rows as arrays of
// the single INSERT's values; MySQL from 8.0 on: the rows as a JSON document
// too; before those, and without a version, the plain form.
TEST_F(DatabaseBatchImporterTest, MariaDbAndMySqlTakeTheFormTheirVersionReads) {
  enum class Form { kRowArrays, kJson, kPlain };
  const struct {
    const char* dbmsName;
    const char* version;
    Form form;
  } cases[] = {
      {"MariaDB", "10.11.6-MariaDB-0+deb12u1", Form::kRowArrays},
      {"MariaDB", "10.6.0-MariaDB", Form::kRowArrays},
      {"MariaDB", "10.5.23-MariaDB", Form::kPlain},
      {"MySQL", "8.0.36", Form::kJson},
      {"MySQL", "5.7.44-log", Form::kPlain},
      {"MariaDB", "", Form::kPlain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dbmsName) + " " + c.version);
    FakeComponent caseFake;
    caseFake.Script().dbmsName = c.dbmsName;
    caseFake.Script().rowsOfNextOpens = {1, 0};  // the version, then no unique index and no names found
    caseFake.Script().rowTexts = {c.version};
    caseFake.Script().recordsAffected = 2;
    CADODatabase caseDatabase;
    caseDatabase.SetConnectionString("DSN=x");
    ASSERT_TRUE(caseDatabase.Open());
    DatabaseBatchImporter importer(caseDatabase);
    std::vector<AttachmentRequest> requests = Requests(2);
    requests[0].description = "tab\tquote\"";
    const BatchAnswer answer = importer.ImportBatch(requests);
    EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered));
    const std::string rowArrays =
        "Connection.ExecuteRows(INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, "
        "USER_NAME, LAST_UPD_DATE, RMRK) VALUES (?, ?, ?, ?, ?, SYSDATE, ?)) with (1, 323, '0000000010001', 'f1.pdf', "
        "'', 'tab\tquote\"') with (1, 323, '0000000020001', 'f2.pdf', '', '')";
    const std::string jsonInsert =
        "Connection.Execute(INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, "
        "USER_NAME, LAST_UPD_DATE, RMRK) SELECT f, t, e, n, u, SYSDATE, r FROM JSON_TABLE(?, '$[*]' COLUMNS (f INT "
        "PATH '$[0]', t INT PATH '$[1]', e TEXT PATH '$[2]', n TEXT PATH '$[3]', u TEXT PATH '$[4]', r TEXT PATH "
        "'$[5]')) AS batch) with ('[[1,323,\"0000000010001\",\"f1.pdf\",\"\",\"tab\\u0009quote\\\"\"],"
        "[1,323,\"0000000020001\",\"f2.pdf\",\"\",\"\"]]')";
    const std::string jsonNames =
        "Recordset.Open(SELECT d.FILE_NAME FROM DOCUMENTS_MNG d JOIN JSON_TABLE(?, '$[*]' COLUMNS (n TEXT PATH "
        "'$')) AS batch ON d.FILE_NAME = batch.n) with ('[\"f1.pdf\",\"f2.pdf\"]')";
    const std::string plainInsert =
        "Connection.Execute(INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, "
        "LAST_UPD_DATE, RMRK) VALUES (?, ?, ?, ?, ?, SYSDATE, ?), (";
    EXPECT_EQ(std::ranges::count(caseFake.Calls(), jsonNames), c.form == Form::kPlain ? 0 : 1);
    EXPECT_EQ(std::ranges::count(caseFake.Calls(), rowArrays), c.form == Form::kRowArrays ? 1 : 0);
    EXPECT_EQ(std::ranges::count(caseFake.Calls(), jsonInsert), c.form == Form::kJson ? 1 : 0);
    EXPECT_EQ(std::ranges::count_if(caseFake.Calls(), [&](const std::string& call) { return call.starts_with(plainInsert); }),
              c.form == Form::kPlain ? 1 : 0);
  }
}

TEST_F(DatabaseBatchImporterTest, FilesThereAlreadyOrEarlierInTheBatchAreNotInserted) {
  std::vector<AttachmentRequest> requests = Requests(3);
  requests.push_back(requests[0]);  // f1.pdf twice
  fake.Script().rows = 1;
  fake.Script().rowTexts = {"f2.pdf"};
  fake.Script().recordsAffected = 2;
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(requests);
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kAlreadyRegistered,
                                            RecordOutcome::kRegistered, RecordOutcome::kAlreadyRegistered));
  // One row each for f1 and f3, with the values and SYSDATE of the single INSERT.
  EXPECT_THAT(fake.Calls(),
              Contains("Connection.Execute(INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, "
                       "FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) VALUES (?, ?, ?, ?, ?, SYSDATE, ?), "
                       "(?, ?, ?, ?, ?, SYSDATE, ?)) with (1, 323, '0000000010001', 'f1.pdf', '', '', "
                       "1, 323, '0000000030001', 'f3.pdf', '', '')"));
  EXPECT_THAT(Sequence(fake), ElementsAre("BeginTrans", "names", "Execute", "CommitTrans"));
}

// Whatever the batch cannot settle together is rolled back and done one
// request at a time, each with its duplicate check.
TEST_F(DatabaseBatchImporterTest, ABatchThatCannotGoTogetherGoesOneRequestAtATime) {
  struct Case {
    const char* name;
    std::vector<std::string> fileNames;
    std::vector<std::string> namesFound;  // what the names query answers
    long recordsAffected;
    bool insertFails;
    std::vector<std::string> sequence;
  };
  const std::vector<std::string> oneByOne = {"BeginTrans", "check", "Execute", "check", "Execute", "CommitTrans"};
  auto after = [&](std::vector<std::string> attempt) {
    attempt.insert(attempt.end(), oneByOne.begin(), oneByOne.end());
    return attempt;
  };
  const Case cases[] = {
      // The connection still answers, so the batch is not redone together.
      {"the INSERT fails", {"a.pdf", "b.pdf"}, {}, 1, true,
       after({"BeginTrans", "names", "Execute", "RollbackTrans", "probe"})},
      {"the INSERT adds fewer rows", {"a.pdf", "b.pdf"}, {}, 1, false,
       after({"BeginTrans", "names", "Execute", "RollbackTrans"})},
      {"a name not asked for comes back", {"a.pdf", "b.pdf"}, {"A.PDF"}, 1, false,
       after({"BeginTrans", "names", "RollbackTrans"})},
      {"names differ only in case", {"a.pdf", "A.pdf"}, {}, 1, false, oneByOne},
      {"names differ only in trailing spaces", {"a.pdf", "a.pdf  "}, {}, 1, false, oneByOne},
      {"names differ only in case, neither in lower case", {"A.pdf", "a.PDF "}, {}, 1, false, oneByOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComponent caseFake;
    caseFake.Script().recordsAffected = c.recordsAffected;
    caseFake.Script().rows = static_cast<long>(c.namesFound.size());
    caseFake.Script().rowsOfNextOpens = {static_cast<long>(c.namesFound.size()), 0};  // then no duplicates
    caseFake.Script().rowTexts = c.namesFound;
    if (c.insertFails) caseFake.FailCall("Connection.Execute", _com_error(kE_FAIL), 1);
    CADODatabase caseDatabase;
    caseDatabase.SetConnectionString("DSN=x");
    ASSERT_TRUE(caseDatabase.Open());
    caseFake.ClearCalls();
    std::vector<AttachmentRequest> requests = Requests(2);
    requests[0].fileName = c.fileNames[0];
    requests[1].fileName = c.fileNames[1];
    DatabaseBatchImporter importer(caseDatabase);
    const BatchAnswer answer = importer.ImportBatch(requests);
    EXPECT_THAT(Sequence(caseFake), ElementsAreArray(c.sequence));
    EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered));
  }
}

TEST_F(DatabaseBatchImporterTest, NamesInCapitalsThatDifferOtherwiseGoTogether) {
  fake.Script().recordsAffected = 3;
  std::vector<AttachmentRequest> requests = Requests(3);
  requests[0].fileName = "A.PDF";
  requests[1].fileName = "a.pdf.";
  requests[2].fileName = "B.pdf ";
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(requests);
  EXPECT_THAT(Sequence(fake), ElementsAre("BeginTrans", "names", "Execute", "CommitTrans"));
  EXPECT_THAT(Outcomes(answer),
              ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered, RecordOutcome::kRegistered));
}

TEST_F(DatabaseBatchImporterTest, OnceATableMatchesNamesLooselyEveryLaterBatchGoesOneByOne) {
  fake.Script().rowsOfNextOpens = {1, 0};
  fake.Script().rowTexts = {"F1.PDF"};
  DatabaseBatchImporter importer(database);
  importer.ImportBatch(Requests(1));
  fake.ClearCalls();
  importer.ImportBatch(Requests(2));
  EXPECT_THAT(Sequence(fake), ElementsAre("BeginTrans", "check", "Execute", "check", "Execute", "CommitTrans"));
}

TEST_F(DatabaseBatchImporterTest, RollbacksGoOneRequestAtATime) {
  std::vector<AttachmentRequest> requests = Requests(2);
  for (AttachmentRequest& request : requests) request.rollback = true;
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(requests);
  EXPECT_THAT(Sequence(fake), ElementsAre("BeginTrans", "Execute", "Execute", "CommitTrans"));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRolledBack, RecordOutcome::kRolledBack));
}

TEST_F(DatabaseBatchImporterTest, AFailingRecordIsRedoneAloneAndItsNeighboursCommitted) {
  // The batch's INSERT fails together; one by one, the second INSERT fails
  // in the transaction and again alone.
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL), 1);
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL), 3);
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL), 5);
  DatabaseBatchImporter importer(database);
  const BatchAnswer answer = importer.ImportBatch(Requests(4));
  EXPECT_THAT(Sequence(fake),
              ElementsAre("BeginTrans", "names", "Execute", "RollbackTrans", "probe",        // together
                          "BeginTrans", "check", "Execute", "check", "Execute", "RollbackTrans",  // up to the failure
                          "check", "Execute",                                   // the one before it, alone
                          "check", "Execute", "probe",                          // the failing one, alone
                          "BeginTrans", "check", "Execute", "check", "Execute", "CommitTrans"));  // the rest
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kFailed,
                                            RecordOutcome::kRegistered, RecordOutcome::kRegistered));
  EXPECT_THAT(answer.results[1].message,
              StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG"));
  EXPECT_THAT(answer.results[1].message, HasSubstr("'f2.pdf'"));
  EXPECT_THAT(answer.results[1].message, Not(HasSubstr("secret")));
  EXPECT_FALSE(answer.stopMessage);
}

// A reconnect policy on a clock that only the pauses move, recording them.
struct RecordedPauses {
  std::chrono::steady_clock::time_point now{};
  std::vector<long> pauses;  // milliseconds
  ReopenPolicy Policy(long budgetSeconds) {
    ReopenPolicy policy;
    policy.budget = std::chrono::seconds(budgetSeconds);
    policy.clock = [this] { return now; };
    policy.pause = [this](std::chrono::milliseconds duration) {
      pauses.push_back(static_cast<long>(duration.count()));
      now += duration;
    };
    return policy;
  }
};

TEST_F(DatabaseBatchImporterTest, ALostConnectionThatCannotBeReopenedStopsTheRun) {
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL));
  fake.FailCall("Recordset.Open", _com_error(kE_FAIL));
  fake.FailCall("Connection.Open", _com_error(kE_FAIL));
  RecordedPauses clock;
  DatabaseBatchImporter importer(database, clock.Policy(5));
  const BatchAnswer answer = importer.ImportBatch(Requests(3));
  // Attempts with growing pauses until the budget of 5 s is spent, the last
  // pause cut to what was left of it.
  EXPECT_THAT(clock.pauses, ElementsAre(250, 500, 1000, 2000, 1250));
  ASSERT_TRUE(answer.stopMessage);
  EXPECT_THAT(*answer.stopMessage, HasSubstr("The connection to the database was lost"));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kFailed, RecordOutcome::kFailed, RecordOutcome::kFailed));
  EXPECT_THAT(answer.results[2].message, HasSubstr("run the same file again"));
  // Nothing is committed.
  EXPECT_THAT(Sequence(fake), Not(::testing::Contains("CommitTrans")));
}

// A COMMIT that fails as the connection goes may have been carried out by
// the server: the run stops without calling the records not done.
TEST_F(DatabaseBatchImporterTest, ACommitUnansweredOnALostConnectionLeavesTheRecordsNotKnown) {
  struct Case {
    const char* name;
    std::vector<AttachmentRequest> requests;
    int probe;  // which query asks whether the connection still answers
    int rowsPerInsert;
  };
  std::vector<AttachmentRequest> lookAlikes = Requests(2);
  lookAlikes[1].fileName = "F1.pdf";  // not together: one at a time, in one transaction
  // Together: the names query, then the probe; one at a time: each record's
  // duplicate check, then the probe.
  for (const Case& batch : {Case{"together", Requests(2), 2, 2}, Case{"one at a time", lookAlikes, 3, 1}}) {
    SCOPED_TRACE(batch.name);
    FakeComponent fake;
    fake.Script().recordsAffected = batch.rowsPerInsert;
    CADODatabase database;
    database.SetConnectionString("DSN=x");
    ASSERT_TRUE(database.Open());
    fake.FailCall("Connection.CommitTrans", _com_error(kE_FAIL));
    fake.FailCall("Recordset.Open", _com_error(kE_FAIL), batch.probe);
    fake.FailCall("Connection.Open", _com_error(kE_FAIL));
    RecordedPauses clock;
    DatabaseBatchImporter importer(database, clock.Policy(1));
    const BatchAnswer answer = importer.ImportBatch(batch.requests);
    ASSERT_TRUE(answer.stopMessage);
    EXPECT_THAT(Sequence(fake), Contains("CommitTrans"));
    ASSERT_EQ(answer.results.size(), 2u);
    for (const BatchItemResult& result : answer.results) {
      EXPECT_EQ(result.outcome, RecordOutcome::kFailed);
      EXPECT_THAT(result.message, StartsWith("not known whether done"));
    }
  }
}

// A batch that the server rolled back for a conflict, or whose rows a
// Galera node dropped after its COMMIT, stored nothing: it goes again, names
// first, after a short random pause, with no probe of the connection in
// between. After each COMMIT the node's count of aborted transactions is
// read; only one that moved or cannot be read has the rows looked up.
TEST_F(DatabaseBatchImporterTest, ABatchRolledBackOrDroppedByTheServerGoesAgainAfterAShortPause) {
  const struct {
    const char* name;
    const char* firstRow;  // what every question reads: version, unique index, count of aborts
    bool conflict;         // the first INSERT meets a deadlock
    std::vector<long> rowsOfOpens;
    std::vector<std::string> sequence;
  } cases[] = {
      // Version, unique index, count; after the first COMMIT the count
      // cannot be read, and the look-up finds only f1 (the first row reads
      // "1"); after the second, the count has not moved.
      {"dropped after COMMIT", "1", false, {1, 1, 1, 0, 2, 0, 1},
       {"BeginTrans", "Execute", "CommitTrans", "aborts", "names", "BeginTrans", "names", "Execute", "CommitTrans",
        "aborts"}},
      // No unique index (the first row reads "0"): names first from the start.
      {"deadlock", "0", true, {1, 1, 1, 0, 0, 1},
       {"BeginTrans", "names", "Execute", "RollbackTrans", "BeginTrans", "names", "Execute", "CommitTrans",
        "aborts"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComponent caseFake;
    // A version before the array forms: the plain INSERT, whose count the
    // fake can give.
    caseFake.Script().dbmsName = "MariaDB";
    caseFake.Script().rowTexts = {c.firstRow, "f1.pdf", "f2.pdf"};
    caseFake.Script().rowsOfNextOpens = c.rowsOfOpens;
    caseFake.Script().recordsAffected = 2;
    CADODatabase caseDatabase;
    caseDatabase.SetConnectionString("DSN=x");
    ASSERT_TRUE(caseDatabase.Open());
    if (c.conflict) {
      caseFake.FailCall("Connection.Execute", ErrorMeaning(DatabaseFailure::kTransactionConflict), 1);
    }
    RecordedPauses clock;
    DatabaseBatchImporter importer(caseDatabase, clock.Policy(15));
    caseFake.ClearCalls();
    const BatchAnswer answer = importer.ImportBatch(Requests(2));
    EXPECT_THAT(Sequence(caseFake), ElementsAreArray(c.sequence));
    EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered));
    ASSERT_EQ(clock.pauses.size(), 1u);
    EXPECT_GE(clock.pauses[0], 20);
    EXPECT_LE(clock.pauses[0], 200);
    EXPECT_FALSE(answer.stopMessage);
  }
}

// A COMMIT that the synchronous standby did not confirm, or that ran out of
// time, stops the run: its records are not known to be done, and the
// connection is closed before anything else.
TEST_F(DatabaseBatchImporterTest, ACommitNotConfirmedOrTimedOutStopsTheRunAndClosesTheConnection) {
  const struct {
    const char* name;
    _com_error error;
    const char* recordMessage;
    const char* stopMessage;
  } cases[] = {
      {"not confirmed", ErrorMeaning(DatabaseFailure::kCommitNotConfirmed),
       "not known whether done: its transaction is stored on the primary server",
       "The import stops: the synchronous standby did not confirm a commit"},
      {"timed out", ErrorMeaning(DatabaseFailure::kOther, kTimeoutExpired),
       "not known whether done: its transaction's COMMIT did not end",
       "The import stops: a COMMIT did not end within the command's time limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool together : {true, false}) {
      FakeComponent caseFake;
      caseFake.Script().recordsAffected = together ? 2 : 1;
      CADODatabase caseDatabase;
      caseDatabase.SetConnectionString("DSN=x");
      ASSERT_TRUE(caseDatabase.Open());
      caseFake.FailCall("Connection.CommitTrans", c.error);
      std::vector<AttachmentRequest> requests = Requests(2);
      // Look-alike names go one at a time, in one transaction.
      if (!together) requests[1].fileName = "F1.pdf";
      DatabaseBatchImporter importer(caseDatabase);
      caseFake.ClearCalls();
      const BatchAnswer answer = importer.ImportBatch(requests);
      ASSERT_TRUE(answer.stopMessage);
      EXPECT_THAT(*answer.stopMessage, StartsWith(c.stopMessage));
      for (const BatchItemResult& result : answer.results) {
        EXPECT_EQ(result.outcome, RecordOutcome::kFailed);
        EXPECT_THAT(result.message, StartsWith(c.recordMessage));
      }
      const std::vector<std::string> calls = caseFake.CallsWithoutStateReads();
      EXPECT_EQ(std::ranges::count(calls, "Connection.CommitTrans"), 1);
      EXPECT_EQ(std::ranges::count(calls, "Connection.BeginTrans"), 1);
      EXPECT_THAT(calls, Contains("Connection.Close"));
    }
  }
}

// A rollback alone whose DELETE lost the connection: opened again, the table
// says whether the row is gone, and the DELETE is not sent again.
TEST_F(DatabaseBatchImporterTest, ASingleRequestWhoseConnectionWentIsToldAsTheTableHasIt) {
  fake.FailCall("Connection.Execute", ErrorMeaning(DatabaseFailure::kConnectionLost), 1);
  fake.Script().rows = 0;  // the registration's row is not there
  RecordedPauses clock;
  DatabaseBatchImporter importer(database, clock.Policy(15));
  std::vector<AttachmentRequest> requests = Requests(1);
  requests[0].rollback = true;
  const BatchAnswer answer = importer.ImportBatch(requests);
  EXPECT_THAT(Sequence(fake), ElementsAre("Execute", "check"));
  EXPECT_THAT(fake.CallsWithoutStateReads(), Contains("Connection.Open(DSN=x;PWD=secret)"));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRolledBack));
  EXPECT_FALSE(answer.stopMessage);
}

// With no time limit on opening again (ConnectionTimeout = 0) only a stop
// signal ends the attempts: the run then stops as when the time is spent.
// The signal's flag is the process's own, so the run goes in a child.
TEST_F(DatabaseBatchImporterTest, AStopSignalEndsEndlessAttemptsToOpenAgain) {
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL));
  fake.FailCall("Recordset.Open", _com_error(kE_FAIL));
  fake.FailCall("Connection.Open", _com_error(kE_FAIL));
  EXPECT_EXIT(
      {
        WatchStopSignals();
        RecordedPauses clock;
        ReopenPolicy policy = clock.Policy(0);
        policy.pause = [&clock](std::chrono::milliseconds duration) {
          clock.pauses.push_back(static_cast<long>(duration.count()));
          if (clock.pauses.size() == 3) std::raise(SIGINT);
          if (clock.pauses.size() > 20) std::_Exit(2);  // still trying long after the signal
        };
        DatabaseBatchImporter importer(database, policy);
        const BatchAnswer answer = importer.ImportBatch(Requests(2));
        const bool stopped =
            answer.stopMessage &&
            answer.stopMessage->starts_with("stopped by SIGINT while the lost connection to the database was being "
                                            "opened again");
        std::_Exit(stopped && clock.pauses.size() == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DatabaseBatchImporterTest, ABatchIsRedoneTogetherOnceTheLostConnectionOpensAgain) {
  // The batch's INSERT finds the connection gone; the server is back at the
  // third attempt to open it again (the first Open was the test's own).
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL), 1);
  fake.FailCall("Recordset.Open", _com_error(kE_FAIL), 2);
  fake.FailCall("Connection.Open", _com_error(kE_FAIL), 2);
  fake.FailCall("Connection.Open", _com_error(kE_FAIL), 3);
  fake.Script().recordsAffected = 2;  // the batch's INSERT adds both rows
  RecordedPauses clock;
  DatabaseBatchImporter importer(database, clock.Policy(15));
  const BatchAnswer answer = importer.ImportBatch(Requests(2));
  EXPECT_THAT(clock.pauses, ElementsAre(250, 500));
  EXPECT_THAT(Sequence(fake), ElementsAre("BeginTrans", "names", "Execute", "RollbackTrans", "probe",
                                          "BeginTrans", "names", "Execute", "CommitTrans"));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered, RecordOutcome::kRegistered));
  EXPECT_FALSE(answer.stopMessage);
}

TEST_F(DatabaseBatchImporterTest, OneRequestIsAppliedAgainOnceTheLostConnectionOpensAgain) {
  // A rollback goes alone; its DELETE finds the connection gone, which opens
  // again at once: the DELETE is sent again and its outcome is the record's.
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL), 1);
  fake.FailCall("Recordset.Open", _com_error(kE_FAIL), 1);
  RecordedPauses clock;
  DatabaseBatchImporter importer(database, clock.Policy(15));
  std::vector<AttachmentRequest> requests = Requests(1);
  requests[0].rollback = true;
  const BatchAnswer answer = importer.ImportBatch(requests);
  EXPECT_THAT(clock.pauses, ::testing::IsEmpty());
  EXPECT_THAT(Sequence(fake), ElementsAre("Execute", "probe", "Execute"));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRolledBack));
  EXPECT_FALSE(answer.stopMessage);
}

TEST_F(DatabaseBatchImporterTest, WithoutABudgetTheImporterKeepsTryingToOpenTheConnection) {
  fake.FailCall("Connection.Execute", _com_error(kE_FAIL), 1);
  fake.FailCall("Recordset.Open", _com_error(kE_FAIL), 2);
  for (int open = 2; open <= 12; ++open) fake.FailCall("Connection.Open", _com_error(kE_FAIL), open);
  RecordedPauses clock;
  DatabaseBatchImporter importer(database, clock.Policy(0));
  const BatchAnswer answer = importer.ImportBatch(Requests(1));
  EXPECT_THAT(clock.pauses, ElementsAre(250, 500, 1000, 2000, 4000, 4000, 4000, 4000, 4000, 4000, 4000));
  EXPECT_THAT(Outcomes(answer), ElementsAre(RecordOutcome::kRegistered));
  EXPECT_FALSE(answer.stopMessage);
}

}  // namespace
}  // namespace vardocket
