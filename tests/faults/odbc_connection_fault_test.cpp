// The ODBC connection when a driver call answers late, or fails part-way
// through a result, with the real SQLite driver behind it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "database/odbc/odbc_connection.h"
#include "platform/error_codes.h"
#include "support/live_databases.h"
#include "support/odbc_faults.h"

namespace vardocket::testing {
namespace {

using ::testing::HasSubstr;

// The number (from 1) of the `nth` call named `name` in `calls`; 0 when there is none.
unsigned long CallNumber(const std::vector<std::string>& calls, const std::string& name, int nth = 1) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == name && --nth == 0) return static_cast<unsigned long>(i + 1);
  }
  return 0;
}

class OdbcConnectionFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database = std::make_unique<LiveDatabase>(LiveTargets().front());
    database->CreateDocumentsTable();
    connection = odbc::OdbcConnection::Create();
    ASSERT_TRUE(connection);
    connection->PutCommandTimeout(1);
    ASSERT_EQ(connection->Open(database->ConnectionString(), "", "", 0), kS_OK);
  }
  void TearDown() override {
    if (connection && connection->IsConnected()) connection->Close();
  }

  std::unique_ptr<LiveDatabase> database;
  std::shared_ptr<odbc::OdbcConnection> connection;
};

// A driver that answers after the command's limit has passed, though before
// the cancel was due: its error is the time-out (whatever happened on the
// server is unknown), and the connection takes no further command.
TEST_F(OdbcConnectionFaultTest, ADriverErrorAfterTheLimitIsATimeOutAndNothingMoreIsSent) {
  const std::string command = "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 7";
  long rows = 0;
  unsigned long execute = 0;
  {
    const ScopedOdbcFaults counting;
    connection->Execute(command, {}, rows, 0);
    execute = CallNumber(counting.Calls(), "SQLExecDirect");
  }
  ASSERT_NE(execute, 0U);
  const ScopedOdbcFaults late({execute, OdbcFault::kError, "HY000", std::chrono::milliseconds(1200)});
  try {
    connection->Execute(command, {}, rows, 0);
    ADD_FAILURE() << "a late error was taken for a success";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), kTimeoutExpired) << error.Description().value_or("");
    EXPECT_THAT(error.Description().value_or(""), HasSubstr("outcome is unknown"));
  }
  const std::size_t callsSoFar = late.Calls().size();
  try {
    connection->Execute(command, {}, rows, 0);
    ADD_FAILURE() << "a command was sent after a time-out";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), kTimeoutExpired);
    EXPECT_THAT(error.Description().value_or(""), HasSubstr("Not sent"));
  }
  EXPECT_EQ(late.Calls().size(), callsSoFar) << "the refused command reached the driver";
}

// A kept query whose fetching failed part-way still has its cursor open:
// it is closed before the query runs again, which then gives every row.
TEST_F(OdbcConnectionFaultTest, AKeptQueryRunsAgainAfterItsFetchingFailedPartWay) {
  database->Execute(
      "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, FILE_NAME) VALUES (1, 'a.pdf'), (1, 'b.pdf'), (1, 'c.pdf')");
  connection->PutPreparedStatementReuse(true);
  const std::string query = "SELECT FILE_NAME FROM DOCUMENTS_MNG WHERE FIRM_CODE = ? ORDER BY FILE_NAME";
  const StatementParameters firm = {std::int32_t{1}};
  ASSERT_EQ(connection->RunQuery(query, firm).rows.size(), 3U);
  unsigned long secondFetch = 0;
  {
    const ScopedOdbcFaults counting;
    ASSERT_EQ(connection->RunQuery(query, firm).rows.size(), 3U);
    EXPECT_EQ(CallNumber(counting.Calls(), "SQLPrepare"), 0U) << "the query was not kept";
    secondFetch = CallNumber(counting.Calls(), "SQLFetch", 2);
  }
  ASSERT_NE(secondFetch, 0U);
  {
    const ScopedOdbcFaults failing({secondFetch, OdbcFault::kError, "HY000"});
    EXPECT_THROW(connection->RunQuery(query, firm), _com_error);
  }
  const odbc::QueryOutcome again = connection->RunQuery(query, firm);
  ASSERT_EQ(again.rows.size(), 3U);
  EXPECT_EQ(again.rows[0][0], "a.pdf");
  EXPECT_EQ(again.rows[2][0], "c.pdf");
}

// Closing with a transaction open rolls it back before disconnecting: some
// drivers refuse to disconnect with a transaction open (SQLSTATE 25000), and
// a server would keep its locks until the session ended.
TEST_F(OdbcConnectionFaultTest, ClosingInsideATransactionRollsBackBeforeDisconnecting) {
  connection->BeginTrans();
  long rows = 0;
  connection->Execute("INSERT INTO DOCUMENTS_MNG (FIRM_CODE, FILE_NAME) VALUES (1, 'a.pdf')", {}, rows, 0);
  std::vector<std::string> calls;
  {
    const ScopedOdbcFaults counting;
    connection->Close();
    calls = counting.Calls();
  }
  const unsigned long disconnect = CallNumber(calls, "SQLDisconnect");
  ASSERT_NE(disconnect, 0U);
  // SQLite's transaction is the database's own (BEGIN IMMEDIATE): it ends
  // by a ROLLBACK statement, run directly.
  const unsigned long rollback = CallNumber(calls, "SQLExecDirect");
  EXPECT_NE(rollback, 0U) << "no rollback was sent";
  EXPECT_LT(rollback, disconnect);
  EXPECT_EQ(database->Query("SELECT COUNT(*) FROM DOCUMENTS_MNG")[0][0], "0");
}

}  // namespace
}  // namespace vardocket::testing
