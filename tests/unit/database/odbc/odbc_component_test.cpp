// The ODBC component's own objects, used directly on a real SQLite database:
// what they raise when their state does not allow a call, and how a query's
// rows are counted and walked.
#include "database/odbc/odbc_component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/fake_component.h"
#include "support/live_databases.h"

namespace vardocket::ado {
namespace {

using testing::LiveDatabase;
using testing::LiveTargets;

// The HRESULT raised by `call`, or 0 when it raised nothing.
HRESULT RaisedCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const _com_error& error) {
    return error.Error();
  }
  return 0;
}

class OdbcComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live.CreateDocumentsTable();
    for (const char* name : {"a.pdf", "b.pdf"}) {
      live.Execute("INSERT INTO DOCUMENTS_MNG (FIRM_CODE, FILE_NAME) VALUES (1, '" + std::string(name) + "')");
    }
    connection = odbc::OdbcComponent().CreateConnection();
    recordset = odbc::OdbcComponent().CreateRecordset();
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(recordset, nullptr);
  }

  void OpenConnection() { ASSERT_EQ(connection->Open(live.ConnectionString(), "", "", 0), kS_OK); }

  LiveDatabase live{LiveTargets().front()};  // SQLite
  std::shared_ptr<Connection> connection;
  std::shared_ptr<Recordset> recordset;
};

TEST_F(OdbcComponentTest, ConnectionStateFollowsOpenAndClose) {
  EXPECT_EQ(connection->GetState(), adStateClosed);
  OpenConnection();
  EXPECT_EQ(connection->GetState(), adStateOpen);
  EXPECT_EQ(RaisedCode([&] { connection->Open(live.ConnectionString(), "", "", 0); }), kObjectOpen);
  connection->Close();
  EXPECT_EQ(connection->GetState(), adStateClosed);
  EXPECT_EQ(RaisedCode([&] { connection->Close(); }), kObjectClosed);
  long affected = 0;
  EXPECT_EQ(RaisedCode([&] { connection->Execute("DELETE FROM DOCUMENTS_MNG", {}, affected, adExecuteNoRecords); }),
            kObjectClosed);
}

TEST_F(OdbcComponentTest, ConnectionOpensAgainAfterAFailedOpen) {
  EXPECT_EQ(RaisedCode([&] { connection->Open("Driver={No Such Driver}", "", "", 0); }), kE_FAIL);
  EXPECT_EQ(connection->GetState(), adStateClosed);
  OpenConnection();
  long affected = -5;
  connection->Execute("UPDATE DOCUMENTS_MNG SET RMRK = 'x'", {}, affected, adExecuteNoRecords);
  EXPECT_EQ(affected, 2);
}

TEST_F(OdbcComponentTest, RecordsetCountsAndWalksTheRowsOfItsQuery) {
  OpenConnection();
  recordset->Open("SELECT * FROM DOCUMENTS_MNG", {}, connection, adOpenStatic, adLockOptimistic, adCmdUnknown);
  EXPECT_EQ(recordset->GetState(), adStateOpen);
  EXPECT_EQ(recordset->GetRecordCount(), 2);
  EXPECT_FALSE(recordset->IsEOF());
  recordset->MoveNext();
  EXPECT_FALSE(recordset->IsEOF());
  recordset->MoveNext();
  EXPECT_TRUE(recordset->IsEOF());
  EXPECT_EQ(RaisedCode([&] { recordset->MoveNext(); }), kNoCurrentRecord);
  recordset->MoveFirst();
  EXPECT_FALSE(recordset->IsEOF());
  EXPECT_EQ(RaisedCode([&] {
              recordset->Open("SELECT 1", {}, connection, adOpenStatic, adLockOptimistic, adCmdUnknown);
            }),
            kObjectOpen);
  recordset->PutSort("");
  recordset->Close();
  EXPECT_EQ(recordset->GetState(), adStateClosed);
  EXPECT_EQ(RaisedCode([&] { recordset->GetRecordCount(); }), kObjectClosed);
  EXPECT_EQ(RaisedCode([&] { recordset->IsEOF(); }), kObjectClosed);
  EXPECT_EQ(RaisedCode([&] { recordset->Close(); }), kObjectClosed);
}

TEST_F(OdbcComponentTest, RecordsetKeepsItsCountAfterTheConnectionCloses) {
  // The rows were fetched and the statement freed during Open: nothing is
  // left on the connection when it closes.
  OpenConnection();
  recordset->Open("SELECT * FROM DOCUMENTS_MNG", {}, connection, adOpenStatic, adLockOptimistic, adCmdUnknown);
  connection->Close();
  EXPECT_EQ(recordset->GetRecordCount(), 2);
  recordset->Close();
}

TEST_F(OdbcComponentTest, StatementWithoutResultLeavesTheRecordsetClosed) {
  OpenConnection();
  recordset->Open("UPDATE DOCUMENTS_MNG SET RMRK = 'y'", {}, connection, adOpenStatic, adLockOptimistic, adCmdUnknown);
  EXPECT_EQ(recordset->GetState(), adStateClosed);
  EXPECT_EQ(RaisedCode([&] { recordset->GetRecordCount(); }), kObjectClosed);
  EXPECT_EQ(live.Query("SELECT COUNT(*) FROM DOCUMENTS_MNG WHERE RMRK = 'y'").at(0).at(0), "2");
}

TEST_F(OdbcComponentTest, RecordsetNeedsAnOpenConnectionOfThisComponent) {
  auto open = [&](const std::shared_ptr<Connection>& on) {
    return RaisedCode([&] { recordset->Open("SELECT 1", {}, on, adOpenStatic, adLockOptimistic, adCmdUnknown); });
  };
  EXPECT_EQ(open(nullptr), kE_POINTER);
  EXPECT_EQ(open(connection), kInvalidConnection);
  testing::FakeComponent fake;
  EXPECT_EQ(open(fake.CreateConnection()), kInvalidConnection);
  EXPECT_EQ(recordset->GetState(), adStateClosed);
}

TEST_F(OdbcComponentTest, EmptyQueryIsRejected) {
  OpenConnection();
  try {
    recordset->Open("", {}, connection, adOpenStatic, adLockOptimistic, adCmdUnknown);
    ADD_FAILURE() << "an empty query was accepted";
  } catch (const _com_error& error) {
    EXPECT_TRUE(error.Source().has_value());
    EXPECT_TRUE(error.Description().has_value());
    EXPECT_EQ(recordset->GetState(), adStateClosed);
  }
}

// A kept statement runs again with new values, a failed run does not
// spoil the next, and a transaction rolled back leaves nothing.
TEST_F(OdbcComponentTest, KeptPreparedStatementsRunAgainAfterAFailureAndInTransactions) {
  connection->PutPreparedStatementReuse(true);
  OpenConnection();
  const std::string insert = "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, FILE_NAME) VALUES (?, ?)";
  long affected = 0;
  connection->Execute(insert, {2, std::string("c.pdf")}, affected, adExecuteNoRecords);
  EXPECT_EQ(affected, 1);
  // a.pdf is there: the unique index refuses it.
  EXPECT_NE(RaisedCode([&] { connection->Execute(insert, {2, std::string("a.pdf")}, affected, 0); }), 0u);
  connection->Execute(insert, {2, std::string("d.pdf")}, affected, adExecuteNoRecords);
  EXPECT_EQ(affected, 1);

  connection->BeginTrans();
  connection->Execute(insert, {3, std::string("e.pdf")}, affected, adExecuteNoRecords);
  connection->RollbackTrans();
  connection->BeginTrans();
  connection->Execute(insert, {3, std::string("f.pdf")}, affected, adExecuteNoRecords);
  connection->CommitTrans();

  const std::string count = "SELECT FILE_NAME FROM DOCUMENTS_MNG WHERE FIRM_CODE > ?";
  recordset->Open(count, {1}, connection, adOpenStatic, adLockOptimistic, adCmdUnknown);
  EXPECT_EQ(recordset->GetRecordCount(), 3);  // c, d, f
  recordset->Close();
  recordset->Open(count, {2}, connection, adOpenStatic, adLockOptimistic, adCmdUnknown);
  EXPECT_EQ(recordset->GetRecordCount(), 1);  // f
  recordset->Close();
  connection->Close();
  OpenConnection();
  connection->Execute(insert, {4, std::string("g.pdf")}, affected, adExecuteNoRecords);
  EXPECT_EQ(affected, 1);
}

// Rows bound as arrays run by one execution, their count for all of them;
// the same statement kept then runs one row of values again, and rows that
// differ in kind are refused before anything runs.
TEST_F(OdbcComponentTest, RowsOfValuesRunTogetherAndTheKeptStatementTakesOneRowAfterwards) {
  connection->PutPreparedStatementReuse(true);
  OpenConnection();
  const std::string insert = "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, FILE_NAME) VALUES (?, ?)";
  const std::vector<StatementParameters> rows = {
      {5, std::string("r1.pdf")}, {6, std::string("longer name r2.pdf")}, {7, std::string("")}};
  long affected = 0;
  connection->ExecuteRows(insert, rows, affected);
  EXPECT_EQ(affected, 3);
  connection->Execute(insert, {8, std::string("r4.pdf")}, affected, adExecuteNoRecords);
  EXPECT_EQ(affected, 1);
  recordset->Open("SELECT FIRM_CODE, FILE_NAME FROM DOCUMENTS_MNG WHERE FIRM_CODE >= ? ORDER BY FIRM_CODE", {5},
                  connection, adOpenStatic, adLockOptimistic, adCmdUnknown);
  std::vector<std::string> stored;
  for (; !recordset->IsEOF(); recordset->MoveNext()) {
    stored.push_back(recordset->GetCollect(0).value_or("NULL") + " " + recordset->GetCollect(1).value_or("NULL"));
  }
  recordset->Close();
  EXPECT_THAT(stored, ::testing::ElementsAre("5 r1.pdf", "6 longer name r2.pdf", "7 ", "8 r4.pdf"));
  const std::vector<StatementParameters> mixed = {{9, std::string("x.pdf")}, {std::string("y.pdf"), 10}};
  EXPECT_EQ(RaisedCode([&] { connection->ExecuteRows(insert, mixed, affected); }), kE_INVALIDARG);
}

// A transaction that reads before it writes waits for another writer, as a
// single statement does. SQLite refuses at once ("database is locked") a
// reader that would become a writer while another connection holds the
// write lock, to avoid a deadlock: so a transaction here takes the write
// lock when it begins, and waits for it within the command's limit.
TEST_F(OdbcComponentTest, ATransactionThatReadsFirstWaitsForAnotherWriter) {
  OpenConnection();
  const std::shared_ptr<Connection> other = odbc::OdbcComponent().CreateConnection();
  ASSERT_EQ(other->Open(live.ConnectionString(), "", "", 0), kS_OK);
  const std::string insert = "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, FILE_NAME) VALUES (?, ?)";
  long affected = 0;
  other->BeginTrans();
  other->Execute(insert, {5, std::string("other.pdf")}, affected, adExecuteNoRecords);
  std::thread otherEnds([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    try {
      other->CommitTrans();
    } catch (const _com_error&) {
      other->RollbackTrans();
    }
  });
  bool transactionOpen = false;
  try {
    connection->BeginTrans();
    transactionOpen = true;
    recordset->Open("SELECT FILE_NAME FROM DOCUMENTS_MNG WHERE FILE_NAME = ?", {std::string("mine.pdf")}, connection,
                    adOpenStatic, adLockOptimistic, adCmdUnknown);
    EXPECT_EQ(recordset->GetRecordCount(), 0);
    recordset->Close();
    connection->Execute(insert, {5, std::string("mine.pdf")}, affected, adExecuteNoRecords);
    connection->CommitTrans();
    transactionOpen = false;
  } catch (const _com_error& error) {
    ADD_FAILURE() << "the transaction did not wait for the other writer: " << error.Description().value_or("");
    // Lets the other writer finish, so that the thread ends.
    if (transactionOpen) connection->RollbackTrans();
  }
  otherEnds.join();
  EXPECT_EQ(live.Query("SELECT COUNT(*) FROM DOCUMENTS_MNG WHERE FIRM_CODE = 5")[0][0], "2");
}

}  // namespace
}  // namespace vardocket::ado
