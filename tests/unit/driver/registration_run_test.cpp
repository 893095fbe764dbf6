#include "driver/registration_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "driver/connection_test.h"
#include "settings/connection_string_encoding.h"
#include "support/fake_component.h"
#include "support/tool_settings.h"

namespace vardocket {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::CaptureShownText;
using testing::FakeComponent;
using testing::ScopedToolSettings;

constexpr const char* kSettings = "[General]\nConnectionString=DSN=erp;UID=anna;PWD=secret\n";
const char* const kArguments[] = {"V.exe", "1", "323", "12345", "scan.pdf"};
constexpr int kArgumentCount = 5;

AttachmentRequest ExampleRequest(bool rollback = false) {
  AttachmentRequest request;
  request.firmCode = 1;
  request.docType = 323;
  request.docNumber = "12345";
  request.fileName = "scan.pdf";
  request.rollback = rollback;
  return request;
}

struct RunOutcome {
  int status = 0;
  std::string shown;
};

RunOutcome RunWithArguments(const AttachmentRequest& request) {
  RunOutcome outcome;
  outcome.shown = CaptureShownText([&] { outcome.status = RunRegistration(request, kArgumentCount, kArguments); });
  return outcome;
}

TEST(RunRegistration, SuccessShowsNothingAndClosesTheConnection) {
  for (long existingRows : {0L, 1L}) {
    ScopedToolSettings settings(kSettings);
    FakeComponent fake;
    fake.Script().rows = existingRows;
    fake.Script().recordsAffected = 1;
    const RunOutcome outcome = RunWithArguments(ExampleRequest());
    EXPECT_EQ(outcome.status, 0) << "existing rows: " << existingRows;
    EXPECT_EQ(outcome.shown, "") << "existing rows: " << existingRows;
    EXPECT_THAT(fake.Calls(), Contains("Connection.Open(DSN=erp;UID=anna;PWD=secret)"));
    EXPECT_EQ(fake.CallsWithoutStateReads().back(), "Connection.Close") << "existing rows: " << existingRows;
  }
}

TEST(RunRegistration, DetailedLogShowsEachStepInOrder) {
  ScopedToolSettings settings(std::string(kSettings) + "DetailedLog=1\n");
  FakeComponent fake;
  fake.Script().recordsAffected = 1;
  const RunOutcome outcome = RunWithArguments(ExampleRequest());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.shown,
            "\nConnection String: DSN=erp;UID=anna;PWD=secret\n"
            "\nOpen ADO Connection OK\n"
            "Quary:INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, "
            "USER_NAME, LAST_UPD_DATE, RMRK) VALUES (1, 323, '0000123450001', 'scan.pdf', '', SYSDATE, '')\n");
}

TEST(RunRegistration, ConnectionThatDoesNotOpenShowsTheLastErrorAndSystemCode) {
  ScopedToolSettings settings(kSettings);
  FakeComponent fake;
  fake.FailCall("Connection.Open", _com_error(kE_FAIL, "unixODBC", "[unixODBC]Can't open lib 'x' (SQLSTATE 01000, native error 0)"));
  const RunOutcome outcome = RunWithArguments(ExampleRequest());
  EXPECT_EQ(outcome.status, -1);
  EXPECT_THAT(outcome.shown, StartsWith("Connection String = DSN=erp;UID=anna;PWD=****\n"
                                        "CADODataBase Error\n\tCode = 80004005\n\tCode meaning = Unspecified error\n"
                                        "\tSource = unixODBC\n"));
  EXPECT_THAT(outcome.shown, HasSubstr("(SQLSTATE 01000, native error 0)\n\nGetLastError = "));
  EXPECT_EQ(outcome.shown.back(), '\n');
  EXPECT_THAT(fake.Calls(), Not(Contains(HasSubstr("Execute"))));
}

// The position of the last "Connection.Close" in `calls`, or -1.
std::ptrdiff_t LastClose(const std::vector<std::string>& calls) {
  const auto found = std::find(calls.rbegin(), calls.rend(), "Connection.Close");
  return found == calls.rend() ? -1 : std::distance(found, calls.rend()) - 1;
}

// The position of the first call named `name` ("Connection.Execute"), or -1.
std::ptrdiff_t FirstCall(const std::vector<std::string>& calls, const std::string& name) {
  const auto found = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
    return call.substr(0, call.find_first_of("(=")) == name;
  });
  return found == calls.end() ? -1 : std::distance(calls.begin(), found);
}

// A failed call ends its session cleanly: a connection left open when the
// process ends is an aborted connection in the server's log and counters.
TEST(RunRegistration, ResultOtherThanOneShowsTheStatementAndTheLastErrorAndCloses) {
  const std::string deleteText =
      "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 1 AND PRMY_TRNS_CLSS = 323 and ENT_CODE_VAL = "
      "'0000123450001' AND FILE_NAME = 'scan.pdf'";
  const std::string insertText =
      "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
      "RMRK) VALUES (1, 323, '0000123450001', 'scan.pdf', '', SYSDATE, '')";
  const std::string failureBlock =
      "Connection String = DSN=erp;UID=anna;PWD=****\nCADODataBase Error\n\tCode = 80040e14\n"
      "\tCode meaning = IDispatch error #3092\n\tSource = (null)\n\tDescription = (null)\n";
  const struct {
    const char* name;
    bool rollback;
    long recordsAffected;
    bool executeFails;
    std::string expected;
  } cases[] = {
      {"rollback of nothing", true, 0, false,
       "Error in query, no records Affected from query:\n" + deleteText + "\n\n"},
      {"rollback of several rows", true, 2, false,
       "Error in query, no records Affected from query:\n" + deleteText + "\n\n"},
      {"failing delete", true, 0, true,
       "Error in query, no records Affected from query:\n" + deleteText + "\n" + failureBlock + "\n"},
      {"failing insert", false, 0, true,
       "Error in query, no records Affected from query:\n" + insertText + "\n" + failureBlock + "\n"},
  };
  for (const auto& c : cases) {
    ScopedToolSettings settings(kSettings);
    FakeComponent fake;
    fake.Script().recordsAffected = c.recordsAffected;
    if (c.executeFails) fake.FailCall("Connection.Execute", _com_error(kCommandTextError));
    const RunOutcome outcome = RunWithArguments(ExampleRequest(c.rollback));
    EXPECT_EQ(outcome.status, -1) << c.name;
    EXPECT_EQ(outcome.shown, c.expected) << c.name;
    const std::vector<std::string> calls = fake.CallsWithoutStateReads();
    EXPECT_GT(LastClose(calls), FirstCall(calls, "Connection.Execute"))
        << c.name << "\n" << ::testing::PrintToString(calls);
    EXPECT_GT(FirstCall(calls, "Connection.Execute"), FirstCall(calls, "Connection.Open")) << c.name;
  }
}

TEST(RunRegistration, ComErrorWhileCountingShowsArgumentsThenTheReportAndCloses) {
  const struct {
    const char* name;
    _com_error error;
    std::string report;
  } cases[] = {
      {"with error information", _com_error(kE_FAIL, "MariaDB", "Lost connection (SQLSTATE 08S01, native error 2013)"),
       "CADODataBase Error:\n Code: 80004005\n Code meaning: Unspecified error\n Source: MariaDB\n"
       " Description: Lost connection (SQLSTATE 08S01, native error 2013)\n"},
      {"without error information", _com_error(kE_FAIL),
       "CADODataBase Error:\n Code: 80004005\n Code meaning: Unspecified error\n Source: (null)\n"
       " Description: (null)\n"},
      // Hex digits that are letters are written in lower case.
      {"code with letters",
       _com_error(kCommandTextError, "MariaDB", "syntax error (SQLSTATE 42000, native error 1064)"),
       "CADODataBase Error:\n Code: 80040e14\n Code meaning: IDispatch error #3092\n Source: MariaDB\n"
       " Description: syntax error (SQLSTATE 42000, native error 1064)\n"},
  };
  for (const auto& c : cases) {
    ScopedToolSettings settings(kSettings);
    FakeComponent fake;
    fake.FailCall("Recordset.RecordCount", c.error);
    const RunOutcome outcome = RunWithArguments(ExampleRequest());
    EXPECT_EQ(outcome.status, -1) << c.name;
    EXPECT_EQ(outcome.shown, "\nV.exe\n1\n323\n12345\nscan.pdf\n" + c.report) << c.name;
    const std::vector<std::string> calls = fake.CallsWithoutStateReads();
    EXPECT_THAT(calls, Not(Contains(HasSubstr("Execute")))) << c.name;
    EXPECT_GT(LastClose(calls), FirstCall(calls, "Recordset.RecordCount")) << c.name;
  }
}

TEST(RunRegistration, EncodedConnectionStringIsDecodedBeforeUse) {
  // "DSN=x" encoded: hex digits 44534E3D78, each shifted by its position.
  ScopedToolSettings settings("[General]\nConnectionString=QXENC45768J9K?A\n");
  FakeComponent fake;
  fake.Script().recordsAffected = 1;
  const RunOutcome outcome = RunWithArguments(ExampleRequest());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(fake.Calls(), Contains("Connection.Open(DSN=x)"));
}

TEST(RunRegistration, DecodedTextWithANulIsLoggedWholeAndConnectsWithItsFirstPart) {
  // "DSN=x", a character of value 0, then ";PWD=y", encoded.
  const std::string plain = std::string("DSN=x") + '\0' + ";PWD=y";
  ScopedToolSettings settings("[General]\nDetailedLog=1\nConnectionString=" + EncodeConnectionString(plain) + "\n");
  FakeComponent fake;
  fake.Script().recordsAffected = 1;
  const RunOutcome outcome = RunWithArguments(ExampleRequest());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.shown, StartsWith("\nConnection String: " + plain + "\n\nOpen ADO Connection OK\n"));
  EXPECT_THAT(fake.Calls(), Contains("Connection.Open(DSN=x)"));
  EXPECT_THAT(fake.Calls(), Not(Contains(HasSubstr("PWD=y"))));
}

TEST(TestConnection, ConnectsWithTheTextBeforeANul) {
  ScopedToolSettings settings("[General]\nConnectionString=" + EncodeConnectionString(std::string("DSN=x\0;PWD=y", 12)) +
                              "\n");
  FakeComponent fake;
  EXPECT_EQ(CaptureShownText([] { TestConnection(); }), "\nConnection OK:\n");
  EXPECT_THAT(fake.Calls(), Contains("Connection.Open(DSN=x)"));
}

TEST(TestConnection, ShowsOneMessageAfterClosing) {
  {
    ScopedToolSettings settings(kSettings);
    FakeComponent fake;
    const std::string shown = CaptureShownText([] { TestConnection(); });
    EXPECT_EQ(shown, "\nConnection OK:\n");
    EXPECT_EQ(fake.CallsWithoutStateReads().back(), "Connection.Close");
  }
  {
    ScopedToolSettings settings(kSettings);
    FakeComponent fake;
    fake.FailCall("Connection.Open", _com_error(kAuthenticationFailed, "MariaDB", "Access denied"));
    const std::string shown = CaptureShownText([] { TestConnection(); });
    EXPECT_THAT(shown, StartsWith("\nConnection Faild:\nConnection String = DSN=erp;UID=anna;PWD=****\n"
                                  "CADODataBase Error\n\tCode = 80040e4d\n"));
    EXPECT_THAT(shown, HasSubstr("\tDescription = Access denied\n\nGetLastError = "));
  }
}

TEST(TestConnection, ErrorThatEscapesTheDatabaseObjectIsReportedNotFatal) {
  ScopedToolSettings settings(kSettings);
  FakeComponent fake;
  fake.FailCall("Connection.Close", _com_error(kE_FAIL));
  const std::string shown = CaptureShownText([] { TestConnection(); });
  EXPECT_EQ(shown,
            "\nConnection Faild:\nCADODataBase Error:\n Code: 80004005\n Code meaning: Unspecified error\n"
            " Source: (null)\n Description: (null)\n");
}

}  // namespace
}  // namespace vardocket
