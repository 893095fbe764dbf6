// CADODatabase against the scripted component: which calls reach the
// component, in which order, and which errors are kept or let through.
#include "database/ado_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_component.h"

namespace vardocket {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::IsEmpty;
using testing::FakeComponent;

// Used for refused Opens; its code prints as 80040e4d, and its source and description fill the
// error block.
const _com_error kLoginRefused(kAuthenticationFailed, "ServerDriver",
                                       "Login failed (SQLSTATE 28000, native error 1045)");

// Before any call fails, the last error text is empty and the count is 0.
TEST(CADODatabaseTest, LastErrorIsEmptyBeforeAnyError) {
  FakeComponent fake;
  CADODatabase database;
  EXPECT_EQ(database.GetLastErrorString(), "");
  EXPECT_EQ(database.GetRecordsAffected(), 0);
}

TEST(CADODatabaseTest, OpenOpensTheStoredConnectionString) {
  FakeComponent fake;
  CADODatabase database;
  database.SetConnectionString("DSN=erp;UID=u;PWD=p");
  // With no time limits set, 15 and 30 are sent, then Open with the stored string; state reads are
  // filtered out of the list.
  EXPECT_TRUE(database.Open());
  // The component's default time limits reach the connection before it opens.
  EXPECT_THAT(fake.CallsWithoutStateReads(),
              ElementsAre("Connection.ConnectionTimeout=15", "Connection.CommandTimeout=30",
                          "Connection.Open(DSN=erp;UID=u;PWD=p)"));
  EXPECT_TRUE(database.IsOpen());
}

// The upper layers learn the product from the database object: the row of
// the name the component reports, the other row without a connection object.
TEST(CADODatabaseTest, TheProductIsTheRowOfTheReportedName) {
  FakeComponent fake;
  fake.Script().dbmsName = "PostgreSQL";
  CADODatabase database;
  database.SetConnectionString("DSN=erp");
  ASSERT_TRUE(database.Open());
  // The reported name PostgreSQL maps to kPostgresql.
  EXPECT_EQ(database.GetProduct().id, DatabaseProductId::kPostgresql);

  FakeComponent noObjects;
  // When the connection object can't be created, GetProduct still answers, with kOther.
  noObjects.Script().connectionCreationFails = true;
  CADODatabase withoutConnection;
  EXPECT_EQ(withoutConnection.GetProduct().id, DatabaseProductId::kOther);
}

TEST(CADODatabaseTest, TimeLimitsSetBeforeOpenReachTheConnectionBeforeItOpens) {
  FakeComponent fake;
  CADODatabase database;
  database.SetConnectionString("DSN=erp");
  // 0 is passed through as set, not replaced by the default 15.
  database.SetConnectionTimeout(0);
  database.SetCommandTimeout(7);
  ASSERT_TRUE(database.Open());
  EXPECT_THAT(fake.CallsWithoutStateReads(),
              ElementsAre("Connection.ConnectionTimeout=0", "Connection.CommandTimeout=7", "Connection.Open(DSN=erp)"));
}

TEST(CADODatabaseTest, ARefusedTimeLimitFailsOpenLikeAFailedConnect) {
  FakeComponent fake;
  CADODatabase database;
  database.SetConnectionString("DSN=erp");
  // When setting the command time limit fails, Open returns false, the code 80070057 is recorded,
  // and no Open call is made.
  fake.FailCall("Connection.CommandTimeout", _com_error(kE_INVALIDARG));
  EXPECT_FALSE(database.Open());
  EXPECT_THAT(database.GetLastErrorString(), HasSubstr("\tCode = 80070057\n"));
  EXPECT_THAT(fake.CallsWithoutStateReads(), Not(Contains(StartsWith("Connection.Open"))));
}

TEST(CADODatabaseTest, OpenWhileOpenClosesOnceThenOpensOnceWithTheCurrentString) {
  FakeComponent fake;
  CADODatabase database;
  database.SetConnectionString("DSN=first");
  ASSERT_TRUE(database.Open());
  fake.ClearCalls();
  // Open while open closes once, sends the time limits again, and opens with the string current at
  // that moment, DSN=second.
  database.SetConnectionString("DSN=second");
  EXPECT_TRUE(database.Open());
  EXPECT_THAT(fake.CallsWithoutStateReads(),
              ElementsAre("Connection.Close", "Connection.ConnectionTimeout=15", "Connection.CommandTimeout=30",
                          "Connection.Open(DSN=second)"));
}

TEST(CADODatabaseTest, CloseOnAClosedConnectionCallsNothingButTheStateRead) {
  FakeComponent fake;
  CADODatabase database;
  // Close reads State first and, finding the connection closed, calls nothing else.
  database.Close();
  EXPECT_THAT(fake.Calls(), ElementsAre("Connection.State"));
}

TEST(CADODatabaseTest, CloseOnAnOpenConnectionClosesIt) {
  FakeComponent fake;
  CADODatabase database;
  ASSERT_TRUE(database.Open());
  fake.ClearCalls();
  database.Close();
  EXPECT_THAT(fake.CallsWithoutStateReads(), ElementsAre("Connection.Close"));
  EXPECT_FALSE(database.IsOpen());
}

TEST(CADODatabaseTest, OpenReturningAnotherSuccessCodeIsFalseAndKeepsTheLastError) {
  FakeComponent fake;
  CADODatabase database;
  database.SetConnectionString("DSN=erp");
  // Ordinal 1 fails only the first Open, leaving an error text to compare against.
  fake.FailCall("Connection.Open", kLoginRefused, 1);
  ASSERT_FALSE(database.Open());
  const std::string earlier = database.GetLastErrorString();
  ASSERT_NE(earlier, "");

  fake.Script().openResult = 1;  // S_FALSE
  // The second Open does not throw but returns 1 instead of 0; Open is false without writing a new
  // last error.
  EXPECT_FALSE(database.Open());
  EXPECT_EQ(database.GetLastErrorString(), earlier);
}

TEST(CADODatabaseTest, CaughtOpenErrorBecomesTheExactBlockWithThePasswordMasked) {
  FakeComponent fake;
  CADODatabase database;
  // Only the PWD value is masked; the rest of the connection string and each line of the block
  // appear as given.
  database.SetConnectionString("Driver={MariaDB Unicode};Server=db;UID=u;PWD=secret");
  fake.FailCall("Connection.Open", kLoginRefused);
  EXPECT_FALSE(database.Open());
  EXPECT_EQ(database.GetLastErrorString(),
            "Connection String = Driver={MariaDB Unicode};Server=db;UID=u;PWD=****\n"
            "CADODataBase Error\n"
            "\tCode = 80040e4d\n"
            "\tCode meaning = IDispatch error #3149\n"
            "\tSource = ServerDriver\n"
            "\tDescription = Login failed (SQLSTATE 28000, native error 1045)\n");
}

TEST(CADODatabaseTest, ErrorWithoutErrorInformationPrintsNullSourceAndDescription) {
  FakeComponent fake;
  CADODatabase database;
  database.SetConnectionString("DSN=erp");
  // An error carrying only a code prints (null) for source and description.
  fake.FailCall("Connection.Open", _com_error(kE_FAIL));
  EXPECT_FALSE(database.Open());
  EXPECT_EQ(database.GetLastErrorString(),
            "Connection String = DSN=erp\n"
            "CADODataBase Error\n"
            "\tCode = 80004005\n"
            "\tCode meaning = Unspecified error\n"
            "\tSource = (null)\n"
            "\tDescription = (null)\n");
}

TEST(CADODatabaseTest, ExecuteSetsTheCursorLocationThenExecutesAndReportsTheCount) {
  FakeComponent fake;
  CADODatabase database;
  ASSERT_TRUE(database.Open());
  fake.ClearCalls();
  fake.Script().recordsAffected = 1;
  // Each Execute first sets CursorLocation to 3, then runs, and the count comes from the
  // component.
  EXPECT_TRUE(database.Execute("DELETE FROM T WHERE A = 1"));
  EXPECT_EQ(database.GetRecordsAffected(), 1);
  EXPECT_THAT(fake.CallsWithoutStateReads(),
              ElementsAre("Connection.CursorLocation=3", "Connection.Execute(DELETE FROM T WHERE A = 1)"));

  fake.Script().recordsAffected = 0;
  EXPECT_TRUE(database.Execute("DELETE FROM T WHERE A = 2"));
  EXPECT_EQ(database.GetRecordsAffected(), 0);
}

TEST(CADODatabaseTest, FailingExecuteResetsTheCountAndReplacesTheLastError) {
  FakeComponent fake;
  CADODatabase database;
  database.SetConnectionString("DSN=erp");
  ASSERT_TRUE(database.Open());
  fake.Script().recordsAffected = 5;
  ASSERT_TRUE(database.Execute("UPDATE T SET A = 1"));
  ASSERT_EQ(database.GetRecordsAffected(), 5);

  // Ordinals count every Execute so far; the UPDATE was the first, so the next two fail with
  // different codes.
  fake.FailCall("Connection.Execute", _com_error(kCommandTextError, "SQLite", "first"), 2);
  fake.FailCall("Connection.Execute", _com_error(kIntegrityViolation, "SQLite", "second"), 3);
  // Before any failure the last code is kS_OK.
  EXPECT_EQ(database.GetLastErrorCode(), kS_OK);
  EXPECT_FALSE(database.Execute("INSERTT"));
  // A failure resets the count from 5 to 0 and replaces the last code.
  EXPECT_EQ(database.GetRecordsAffected(), 0);
  EXPECT_EQ(database.GetLastErrorCode(), kCommandTextError);
  EXPECT_FALSE(database.Execute("INSERT INTO T VALUES (1)"));
  EXPECT_EQ(database.GetRecordsAffected(), 0);
  EXPECT_EQ(database.GetLastErrorCode(), kIntegrityViolation);
  // A success keeps the last error, as it keeps its text.
  ASSERT_TRUE(database.Execute("UPDATE T SET A = 2"));
  EXPECT_EQ(database.GetLastErrorCode(), kIntegrityViolation);
  const std::string lastError = database.GetLastErrorString();
  EXPECT_EQ(lastError,
            "Connection String = DSN=erp\nCADODataBase Error\n\tCode = 80040e2f\n\tCode meaning = IDispatch error "
            "#3119\n\tSource = SQLite\n\tDescription = second\n");
}

// Without a connection object no method touches the component: Open and Execute fail with the
// invalid-pointer code, IsOpen is false, Close does nothing, and no call is recorded.
TEST(CADODatabaseTest, MissingConnectionObjectGivesInvalidPointerErrorsAndNoCalls) {
  FakeComponent fake;
  fake.Script().connectionCreationFails = true;
  CADODatabase database;
  database.SetConnectionString("DSN=erp");

  EXPECT_FALSE(database.Open());
  EXPECT_EQ(database.GetLastErrorString(),
            "Connection String = DSN=erp\nCADODataBase Error\n\tCode = 80004003\n\tCode meaning = Invalid "
            "pointer\n\tSource = (null)\n\tDescription = (null)\n");
  EXPECT_FALSE(database.Execute("DELETE FROM T"));
  EXPECT_EQ(database.GetRecordsAffected(), 0);
  EXPECT_THAT(database.GetLastErrorString(), ::testing::HasSubstr("\tCode = 80004003\n"));
  EXPECT_FALSE(database.IsOpen());
  database.Close();
  EXPECT_EQ(database.GetConnection(), nullptr);
  EXPECT_THAT(fake.Calls(), IsEmpty());
}

TEST(CADODatabaseTest, ErrorsWhileClosingReachTheCaller) {
  const _com_error lost(kE_FAIL, "Server", "connection lost");
  {
    FakeComponent fake;
    CADODatabase database;
    ASSERT_TRUE(database.Open());
    fake.FailCall("Connection.Close", lost, 1);
    // A failed Close throws to the caller and leaves the last error text empty.
    EXPECT_THROW(database.Close(), _com_error);
    EXPECT_EQ(database.GetLastErrorString(), "");
  }
  {
    // The close that starts a second Open is outside Open's handler.
    FakeComponent fake;
    CADODatabase database;
    ASSERT_TRUE(database.Open());
    fake.FailCall("Connection.Close", lost, 1);
    // The first Open had no connection string, so it sent Open(); the second Open throws at its
    // Close, before sending new time limits.
    EXPECT_THROW(database.Open(), _com_error);
    EXPECT_EQ(database.GetLastErrorString(), "");
    EXPECT_THAT(fake.CallsWithoutStateReads(),
                ElementsAre("Connection.ConnectionTimeout=15", "Connection.CommandTimeout=30", "Connection.Open()",
                            "Connection.Close"));
  }
  {
    FakeComponent fake;
    CADODatabase database;
    fake.FailCall("Connection.State", lost);
    // A failed State read throws out of IsOpen.
    EXPECT_THROW(database.IsOpen(), _com_error);
  }
}

TEST(CADODatabaseTest, DestructorClosesAnOpenConnection) {
  FakeComponent fake;
  {
    CADODatabase database;
    ASSERT_TRUE(database.Open());
    // Clearing inside the scope leaves only the calls made by the destructor.
    fake.ClearCalls();
  }
  EXPECT_THAT(fake.CallsWithoutStateReads(), ElementsAre("Connection.Close"));
}

}  // namespace
}  // namespace vardocket
