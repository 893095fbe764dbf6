// Every call that the ODBC component makes during one registration, one
// rollback and one connection test, failed in turn (and in several ways)
// with the real SQLite driver behind it. Whatever call fails, the run ends
// either as a success with its work done, or with a failure message and
// exit status -1 and the table as it was: never a crash, a hang, a success
// that did nothing, or a failure that changed the table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/connection_test.h"
#include "driver/registration_run.h"
#include "support/live_databases.h"
#include "support/odbc_faults.h"
#include "support/tool_settings.h"

namespace vardocket::testing {
namespace {

using ::testing::HasSubstr;

const char* const kArguments[] = {"V.exe", "1", "323", "12345", "scan.pdf"};
constexpr int kArgumentCount = 5;
// SQLAllocHandle of the environment, SQLSetEnvAttr of its ODBC version and
// SQLAllocHandle of the connection.
constexpr unsigned long kCallsBeforeAConnectionHandle = 3;

AttachmentRequest ScanRequest(bool rollback) {
  AttachmentRequest request;
  request.firmCode = 1;
  request.docType = 323;
  request.docNumber = "12345";
  request.fileName = "scan.pdf";
  request.rollback = rollback;
  return request;
}

struct Ending {
  bool success = false;
  std::string shown;
};

// The faults tried at every call; a short read is tried at every SQLGetData.
// SQL_NO_DATA from running a statement means that it ran and changed no
// row: a driver cannot answer it for a statement it did not run, or for one
// that changed a row, so it is not tried there.
std::vector<OdbcFaultPlan> PlansForCall(unsigned long call, const std::string& name) {
  std::vector<OdbcFaultPlan> plans = {{call, OdbcFault::kError, "HY000"},
                                      {call, OdbcFault::kError, "08S01"},
                                      {call, OdbcFault::kStillExecuting, "HY000"}};
  if (name != "SQLExecute" && name != "SQLExecDirect") plans.push_back({call, OdbcFault::kNoData, "HY000"});
  if (name == "SQLGetData") plans.push_back({call, OdbcFault::kShortRead, "HY000"});
  return plans;
}

std::string Describe(const OdbcFaultPlan& plan, const std::string& name) {
  static const char* const kinds[] = {"none", "error", "no data", "still executing", "short read"};
  return "call " + std::to_string(plan.call) + " (" + name + ") fails: " + kinds[static_cast<int>(plan.fault)] +
         (plan.fault == OdbcFault::kError ? " " + plan.sqlState : "");
}

class FaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    database = std::make_unique<LiveDatabase>(LiveTargets().front());
    database->CreateDocumentsTable();
    settings = std::make_unique<ScopedToolSettings>("[General]\nConnectionString=" + database->ConnectionString() +
                                                    "\nConnectionTimeout=5\nCommandTimeout=5\n");
  }

  long Rows() const {
    return std::stol(*database->Query("SELECT COUNT(*) FROM DOCUMENTS_MNG WHERE FILE_NAME = 'scan.pdf'")[0][0]);
  }

  void Register() const {
    ASSERT_EQ(RunRegistration(ScanRequest(false), kArgumentCount, kArguments), 0);
  }

  // Runs `run` once without a fault, then once per fault of every call it
  // made, with the table made ready by `prepare` each time, and checks each
  // ending with `check`. Returns the number of failed calls.
  template <typename Prepare, typename Run, typename Check>
  int Sweep(Prepare prepare, Run run, Check check) {
    std::vector<std::string> calls;
    {
      prepare();
      const ScopedOdbcFaults counting;
      const Ending clean = run();
      calls = counting.Calls();
      EXPECT_TRUE(clean.success) << clean.shown;
    }
    EXPECT_GT(calls.size(), 10U);
    int failed = 0;
    for (unsigned long call = 1; call <= calls.size(); ++call) {
      for (const OdbcFaultPlan& plan : PlansForCall(call, calls[call - 1])) {
        prepare();
        Ending ending;
        bool fired = false;
        {
          const ScopedOdbcFaults faults(plan);
          ending = run();
          fired = faults.Fired();
        }
        failed += fired ? 1 : 0;
        const std::string what = Describe(plan, calls[call - 1]);
        EXPECT_TRUE(fired) << what << ": the same run made fewer calls";
        check(ending, plan, what);
      }
    }
    std::printf("%zu calls, %d runs with a fault\n", calls.size(), failed);
    return failed;
  }

  std::unique_ptr<LiveDatabase> database;
  std::unique_ptr<ScopedToolSettings> settings;
};

// A failure shown with the injected diagnostic, when it carried one. Before
// a connection handle exists there is no handle to carry diagnostics: the
// data-access component cannot be made at all, which is told as such.
void ExpectFailureShown(const Ending& ending, const OdbcFaultPlan& plan, const std::string& what) {
  EXPECT_FALSE(ending.shown.empty()) << what;
  if (plan.call <= kCallsBeforeAConnectionHandle) {
    EXPECT_THAT(ending.shown, HasSubstr("Code meaning = Invalid pointer")) << what;
  } else if (plan.fault == OdbcFault::kError) {
    EXPECT_THAT(ending.shown, HasSubstr(InjectedFaultMessage())) << what;
  }
}

TEST_F(FaultSweep, ARegistrationEndsRegisteredOrFailedWithNothingStored) {
  const int failed = Sweep(
      [&] { database->Execute("DELETE FROM DOCUMENTS_MNG"); },
      [&] {
        Ending ending;
        ending.shown = CaptureShownText(
            [&] { ending.success = RunRegistration(ScanRequest(false), kArgumentCount, kArguments) == 0; });
        return ending;
      },
      [&](const Ending& ending, const OdbcFaultPlan& plan, const std::string& what) {
        if (ending.success) {
          EXPECT_EQ(ending.shown, "") << what;
          EXPECT_EQ(Rows(), 1) << what << ": success without the row";
        } else {
          ExpectFailureShown(ending, plan, what);
          EXPECT_EQ(Rows(), 0) << what << ": failure with the row stored\n" << ending.shown;
        }
      });
  RecordProperty("failed_calls", failed);
}

TEST_F(FaultSweep, ARollbackEndsDeletedOrFailedWithTheRowKept) {
  const int failed = Sweep(
      [&] {
        database->Execute("DELETE FROM DOCUMENTS_MNG");
        Register();
      },
      [&] {
        Ending ending;
        ending.shown = CaptureShownText(
            [&] { ending.success = RunRegistration(ScanRequest(true), kArgumentCount, kArguments) == 0; });
        return ending;
      },
      [&](const Ending& ending, const OdbcFaultPlan& plan, const std::string& what) {
        if (ending.success) {
          EXPECT_EQ(ending.shown, "") << what;
          EXPECT_EQ(Rows(), 0) << what << ": success with the row still there";
        } else {
          ExpectFailureShown(ending, plan, what);
          EXPECT_EQ(Rows(), 1) << what << ": failure with the row deleted\n" << ending.shown;
        }
      });
  RecordProperty("failed_calls", failed);
}

TEST_F(FaultSweep, AConnectionTestSaysOkOnlyWhenConnected) {
  const int failed = Sweep(
      [] {},
      [&] {
        Ending ending;
        const ConnectionTestEnd end = TestConnectionToOutcome();
        ending.success = end.connected;
        ending.shown = end.message;
        return ending;
      },
      [&](const Ending& ending, const OdbcFaultPlan& plan, const std::string& what) {
        if (ending.success) {
          EXPECT_THAT(ending.shown, HasSubstr("Connection OK")) << what;
        } else {
          EXPECT_THAT(ending.shown, ::testing::Not(HasSubstr("Connection OK"))) << what;
          ExpectFailureShown(ending, plan, what);
        }
      });
  RecordProperty("failed_calls", failed);
}

}  // namespace
}  // namespace vardocket::testing
