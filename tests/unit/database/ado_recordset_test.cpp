// CADORecordset against the scripted component: the calls of opening, counting
// and closing, and which errors stop at Open and which reach the caller.
#include "database/ado_recordset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/ado_database.h"
#include "support/fake_component.h"

namespace vardocket {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeComponent;

// A database whose connection is open, as the registration flow has it.
class CADORecordsetTest : public ::testing::Test {
 protected:
  // SetUp opens the connection through the fake, and ClearCalls then drops the calls that opening
  // made, so every expected call list in these tests holds only what the recordset itself sent.
  void SetUp() override {
    database.SetConnectionString("DSN=erp");
    ASSERT_TRUE(database.Open());
    fake.ClearCalls();
  }

  // The fake is declared before the database, so it is built first and destroyed last.
  FakeComponent fake;
  CADODatabase database;
};

TEST_F(CADORecordsetTest, OpenSetsTheCursorThenOpensTheQuery) {
  CADORecordset recordset(database);
  EXPECT_TRUE(recordset.Open("SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = 'a.pdf'", CADORecordset::kQuery));
  // Both cursor properties are written, type first and location second, before the query text goes
  // to Open.
  EXPECT_THAT(fake.CallsWithoutStateReads(),
              ElementsAre("Recordset.CursorType=3", "Recordset.CursorLocation=3",
                          "Recordset.Open(SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = 'a.pdf')"));
  EXPECT_TRUE(recordset.IsOpen());
}

TEST_F(CADORecordsetTest, LeadingWhiteSpaceIsRemovedAndTrailingKept) {
  CADORecordset recordset(database);
  // Space, tab, CR, LF, VT and FF are all stripped from the front, while the trailing " \t\n"
  // reaches Open unchanged.
  EXPECT_TRUE(recordset.Open(" \t\r\n\v\f SELECT 1 \t\n", CADORecordset::kQuery));
  EXPECT_EQ(fake.CallsWithoutStateReads().back(), "Recordset.Open(SELECT 1 \t\n)");
}

TEST_F(CADORecordsetTest, EmptyTextReusesTheLastQuery) {
  CADORecordset recordset(database);
  // The stored query is the trimmed text, so the empty Open below resends "SELECT 1" and not "
  // SELECT 1".
  ASSERT_TRUE(recordset.Open("  SELECT 1", CADORecordset::kQuery));
  ASSERT_TRUE(recordset.Open("", CADORecordset::kQuery));
  EXPECT_EQ(fake.CallsWithoutStateReads().back(), "Recordset.Open(SELECT 1)");
}

TEST_F(CADORecordsetTest, EmptyTextOnAFreshRecordsetSendsTheEmptyQueryAndFailsWhenRejected) {
  CADORecordset recordset(database);
  fake.FailCall("Recordset.Open", _com_error(kE_FAIL, "Driver", "empty statement"));
  // With no earlier query there is nothing to reuse, so the empty text itself goes to Open, and
  // the scripted rejection turns into false.
  EXPECT_FALSE(recordset.Open("", CADORecordset::kQuery));
  EXPECT_EQ(fake.CallsWithoutStateReads().back(), "Recordset.Open()");
}

TEST_F(CADORecordsetTest, SecondOpenClosesTheFirstResultWithAnEmptySortFirst) {
  CADORecordset recordset(database);
  ASSERT_TRUE(recordset.Open("SELECT 1", CADORecordset::kQuery));
  fake.ClearCalls();
  ASSERT_TRUE(recordset.Open("SELECT 2", CADORecordset::kQuery));
  // Reopening first clears Sort and closes the previous result, then repeats the same three calls
  // as a first Open, five calls in all.
  EXPECT_THAT(fake.CallsWithoutStateReads(),
              ElementsAre("Recordset.Sort=\"\"", "Recordset.Close", "Recordset.CursorType=3",
                          "Recordset.CursorLocation=3", "Recordset.Open(SELECT 2)"));
}

TEST_F(CADORecordsetTest, OpenErrorsAreSwallowed) {
  CADORecordset recordset(database);
  fake.FailCall("Recordset.Open", _com_error(kTableNotFound, "SQLite", "no such table"));
  // The rejected query only makes Open return false; it leaves no error text on the database.
  EXPECT_FALSE(recordset.Open("SELECT * FROM MISSING", CADORecordset::kQuery));
  EXPECT_EQ(database.GetLastErrorString(), "");
  fake.FailCall("Recordset.CursorType", _com_error(kE_FAIL), 2);
  // A failure while setting the cursor type is reported the same way, as false and not as an
  // exception.
  EXPECT_FALSE(recordset.Open("SELECT 1", CADORecordset::kQuery));
}

TEST_F(CADORecordsetTest, ErrorClosingThePreviousResultReachesTheCallerOfOpen) {
  CADORecordset recordset(database);
  ASSERT_TRUE(recordset.Open("SELECT 1", CADORecordset::kQuery));
  fake.FailCall("Recordset.Close", _com_error(kE_FAIL, "Driver", "lost"), 1);
  // Unlike errors from the new query, a failure closing the earlier result throws out of Open.
  EXPECT_THROW(recordset.Open("SELECT 2", CADORecordset::kQuery), _com_error);
}

TEST_F(CADORecordsetTest, KnownRecordCountIsReturnedWithoutWalking) {
  CADORecordset recordset(database);
  fake.Script().rows = 5;
  ASSERT_TRUE(recordset.Open("SELECT 1", CADORecordset::kQuery));
  fake.ClearCalls();
  EXPECT_EQ(recordset.GetRecordCount(), 5);
  // When the component knows the count, RecordCount is read once and the cursor never moves.
  EXPECT_THAT(fake.CallsWithoutStateReads(), ElementsAre("Recordset.RecordCount"));
}

TEST_F(CADORecordsetTest, UnknownRecordCountWalksThreeRowsAndReturnsToTheFirst) {
  CADORecordset recordset(database);
  fake.Script().rows = 3;
  fake.Script().recordCountKnown = false;
  ASSERT_TRUE(recordset.Open("SELECT 1", CADORecordset::kQuery));
  fake.ClearCalls();
  EXPECT_EQ(recordset.GetRecordCount(), 3);
  // For 3 rows the calls are: RecordCount, one EOF check, MoveFirst, then EOF and MoveNext three
  // times, a last EOF that ends the walk, and a final MoveFirst back to the first row. That makes
  // 11 calls.
  EXPECT_THAT(fake.CallsWithoutStateReads(),
              ElementsAre("Recordset.RecordCount", "Recordset.EOF", "Recordset.MoveFirst", "Recordset.EOF",
                          "Recordset.MoveNext", "Recordset.EOF", "Recordset.MoveNext", "Recordset.EOF",
                          "Recordset.MoveNext", "Recordset.EOF", "Recordset.MoveFirst"));
}

TEST_F(CADORecordsetTest, UnknownRecordCountWithNoRowsNeverMovesFirst) {
  CADORecordset recordset(database);
  fake.Script().rows = 0;
  fake.Script().recordCountKnown = false;
  ASSERT_TRUE(recordset.Open("SELECT 1", CADORecordset::kQuery));
  fake.ClearCalls();
  EXPECT_EQ(recordset.GetRecordCount(), 0);
  // With no rows, EOF is already set at the first check, so neither MoveFirst is sent and the
  // count stays 0.
  EXPECT_THAT(fake.CallsWithoutStateReads(), ElementsAre("Recordset.RecordCount", "Recordset.EOF", "Recordset.EOF"));
}

TEST_F(CADORecordsetTest, ErrorsWhileCountingReachTheCaller) {
  CADORecordset recordset(database);
  fake.Script().rows = 2;
  fake.Script().recordCountKnown = false;
  ASSERT_TRUE(recordset.Open("SELECT 1", CADORecordset::kQuery));
  fake.FailCall("Recordset.MoveNext", _com_error(kE_FAIL, "Driver", "lost"), 2);
  // The failure is scripted on MoveNext partway through the walk, and it escapes GetRecordCount.
  EXPECT_THROW(recordset.GetRecordCount(), _com_error);
}

TEST_F(CADORecordsetTest, CloseOnANeverOpenedRecordsetReachesNoSortOrClose) {
  CADORecordset recordset(database);
  recordset.Close();
  // Close on a recordset that was never opened sends nothing at all.
  EXPECT_THAT(fake.CallsWithoutStateReads(), IsEmpty());
}

TEST_F(CADORecordsetTest, CloseWhenTheConnectionIsClosedReachesNoSortOrClose) {
  CADORecordset recordset(database);
  ASSERT_TRUE(recordset.Open("SELECT 1", CADORecordset::kQuery));
  database.Close();
  fake.ClearCalls();
  EXPECT_FALSE(recordset.IsOpen());
  recordset.Close();
  // Only the connection's state is read: a closed connection answers for the recordset.
  for (const std::string& call : fake.Calls()) EXPECT_EQ(call, "Connection.State");
}

TEST_F(CADORecordsetTest, ErrorsOfStateChecksAndClosingReachTheCaller) {
  CADORecordset recordset(database);
  ASSERT_TRUE(recordset.Open("SELECT 1", CADORecordset::kQuery));
  fake.FailCall("Recordset.Sort", _com_error(kE_FAIL), 1);
  // Close does not catch a failure while clearing Sort, and IsOpen does not catch a failure while
  // reading State.
  EXPECT_THROW(recordset.Close(), _com_error);
  fake.FailCall("Recordset.State", _com_error(kE_FAIL));
  EXPECT_THROW(recordset.IsOpen(), _com_error);
}

TEST_F(CADORecordsetTest, MissingRecordsetObjectFailsOpenAndNeverReachesTheComponent) {
  // Creation is set to fail before the recordset is built, so the recordset has no object to call.
  fake.Script().recordsetCreationFails = true;
  CADORecordset recordset(database);
  EXPECT_FALSE(recordset.Open("SELECT 1", CADORecordset::kQuery));
  EXPECT_FALSE(recordset.IsOpen());
  recordset.Close();
  EXPECT_THAT(fake.CallsWithoutStateReads(), IsEmpty());
  // Counting through the missing object raises E_POINTER to the caller.
  try {
    recordset.GetRecordCount();
    ADD_FAILURE() << "GetRecordCount did not raise";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), kE_POINTER);
    EXPECT_FALSE(error.Source().has_value());
    EXPECT_FALSE(error.Description().has_value());
  }
}

TEST(CADORecordsetWithoutConnectionTest, RecordsetOnADatabaseWithoutConnectionObjectIsNeverOpen) {
  FakeComponent fake;
  fake.Script().connectionCreationFails = true;
  CADODatabase database;
  CADORecordset recordset(database);
  EXPECT_FALSE(recordset.IsOpen());
  recordset.Close();
  // Here Calls is not filtered, so not even a state read is expected.
  EXPECT_THAT(fake.Calls(), IsEmpty());
}

TEST(CADORecordsetLifetimeTest, DestructorClosesAnOpenResult) {
  FakeComponent fake;
  CADODatabase database;
  ASSERT_TRUE(database.Open());
  {
    CADORecordset recordset(database);
    ASSERT_TRUE(recordset.Open("SELECT 1", CADORecordset::kQuery));
    fake.ClearCalls();
  }
  // Leaving the scope runs the destructor, which sends the same two calls as an explicit Close.
  EXPECT_THAT(fake.CallsWithoutStateReads(), ElementsAre("Recordset.Sort=\"\"", "Recordset.Close"));
}

}  // namespace
}  // namespace vardocket
