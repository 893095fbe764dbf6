// Every call ends in bounded time, the real binary against the real drivers,
// with ConnectionTimeout and CommandTimeout of 2 s:
// - connect phase: a listener on 127.0.0.1 that accepts TCP connections (the
//   kernel completes them) and never says a word, for MariaDB and PostgreSQL,
//   for `test` and for a registration;
// - command phase: a private server frozen with SIGSTOP while the call waits
//   for its INSERT's answer (another session holds the row's lock), and
//   always thawed again, whatever the test met;
// - SQLite: the database file held by BEGIN EXCLUSIVE, or by a writer's
//   uncommitted row, from another process or connection;
// - 0 = no limit: a lock held for 3 s is waited for, and the call succeeds.
// The measured durations are printed; the assertions are upper bounds that
// only catch a hang (the limit plus the 2 s that the tool may add, plus room
// for a loaded machine).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "private_server.h"
#include "support/expected_texts.h"
#include "support/live_databases.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Generous: the 2 s limits, the tool's 2 s beyond a limit, process start and
// a busy machine. A hang (the old behaviour) runs far past it.
constexpr double kHangSeconds = 15.0;

double Seconds(std::chrono::milliseconds elapsed) { return static_cast<double>(elapsed.count()) / 1000.0; }

void Report(const std::string& what, const ProcessResult& result) {
  std::printf("[timeout] %-58s exit %3d after %6.2f s\n", what.c_str(), result.exitStatus, Seconds(result.elapsed));
  std::fflush(stdout);
}

SettingsKeys LimitedSettings(const std::string& connectionString, const std::string& connectionTimeout = "2",
                             const std::string& commandTimeout = "2") {
  return {{"ConnectionString", connectionString},
          {"MsgBoxOnError", "0"},
          {"DetailedLog", "0"},
          {"ConnectionTimeout", connectionTimeout},
          {"CommandTimeout", commandTimeout}};
}

const std::vector<std::string> kRegistration = {"1", "323", "100", "waiting.pdf", "anna", "timeout", "1"};

// A TCP listener on 127.0.0.1 that never accepts: the kernel still completes
// each client's handshake from the backlog, so the client sees a connected
// socket that never delivers a byte, as from a server that hangs at once.
class SilentListener {
 public:
  SilentListener() {
    handle = socket(AF_INET, SOCK_STREAM, 0);
    if (handle < 0) throw std::runtime_error("no socket for the silent listener");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(handle, 64) != 0 ||
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      close(handle);
      throw std::runtime_error("the silent listener cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
  }
  ~SilentListener() { close(handle); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int Port() const { return port; }

 private:
  int handle = -1;
  int port = 0;
};

struct ListenerCase {
  std::string name;
  std::string driver;
  // The code where the driver lets us tell; PostgreSQL's own login time-out
  // may end a moment before the limit, and then keeps its own code, with its
  // "timeout expired" text.
  bool codeAlwaysTimeout;
};

void PrintTo(const ListenerCase& c, std::ostream* out) { *out << c.name; }

class SilentServerTest : public ::testing::TestWithParam<ListenerCase> {};

TEST_P(SilentServerTest, TestAndRegistrationEndAfterTheConnectionTimeout) {
  SilentListener listener;
  const std::string connectionString = "Driver={" + GetParam().driver +
                                       "};Server=127.0.0.1;Port=" + std::to_string(listener.Port()) +
                                       ";Database=vardocket;UID=vd;PWD=secret-pw";
  ToolFolder tool;
  tool.WriteGeneralSettings(LimitedSettings(connectionString));
  // What people see is the connection string as configured, password masked,
  // without the options the tool adds for the driver.
  const std::string shownString =
      "Connection String = " + connectionString.substr(0, connectionString.find("PWD=")) + "PWD=****\n";
  const auto timedOut = GetParam().codeAlwaysTimeout
                            ? ::testing::Matcher<std::string>(HasSubstr("\tCode = 80040e31\n"))
                            : AnyOf(HasSubstr("\tCode = 80040e31\n"), HasSubstr("timeout expired"));

  const ProcessResult test = tool.Run({"test"});
  Report(GetParam().name + " silent listener, test", test);
  EXPECT_EQ(test.exitStatus, 0);
  EXPECT_EQ(test.terminatingSignal, 0);
  EXPECT_THAT(test.standardOutput, AllOf(StartsWith("\nConnection Faild:\n" + shownString), timedOut,
                                         HasSubstr("\nGetLastError = "), Not(HasSubstr("secret-pw"))));
  EXPECT_LT(Seconds(test.elapsed), kHangSeconds);

  const ProcessResult registration = tool.Run(kRegistration);
  Report(GetParam().name + " silent listener, registration", registration);
  EXPECT_EQ(registration.exitStatus, kFailureExitStatus);
  EXPECT_EQ(registration.terminatingSignal, 0);
  EXPECT_THAT(registration.standardOutput, AllOf(StartsWith(shownString + "CADODataBase Error\n"), timedOut,
                                                 HasSubstr("\nGetLastError = "), Not(HasSubstr("secret-pw"))));
  EXPECT_LT(Seconds(registration.elapsed), kHangSeconds);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SilentServerTest,
                         ::testing::Values(ListenerCase{"MariaDB", "MariaDB Unicode", true},
                                           ListenerCase{"PostgreSQL", "PostgreSQL Unicode", false}),
                         [](const ::testing::TestParamInfo<ListenerCase>& info) { return info.param.name; });

// SIGSTOP on every process of a private server, SIGCONT when it goes.
class FrozenServer {
 public:
  explicit FrozenServer(const PrivateServer& server) : ids(server.ProcessIds()) {
    if (ids.empty()) throw std::runtime_error("the private server has no process to freeze");
    for (int id : ids) kill(id, SIGSTOP);
  }
  ~FrozenServer() {
    for (int id : ids) kill(id, SIGCONT);
  }
  FrozenServer(const FrozenServer&) = delete;
  FrozenServer& operator=(const FrozenServer&) = delete;

 private:
  std::vector<int> ids;
};

struct FrozenCase {
  PrivateServer::Kind kind;
  std::string name;
  std::string schemaFile;
  // Counts sessions running an INSERT: the held session is idle by then, so
  // only the call's own prepared INSERT counts.
  std::string waitingInsertQuery;
};

void PrintTo(const FrozenCase& c, std::ostream* out) { *out << c.name; }

class FrozenServerTest : public ::testing::TestWithParam<FrozenCase> {};

TEST_P(FrozenServerTest, ARegistrationWaitingForItsInsertEndsAfterTheCommandTimeout) {
  PrivateServer server(GetParam().kind);
  VARDOCKET_SKIP_ON_PROBLEM(server.Start());
  const std::string connection = server.WithFreshDocumentsTable(GetParam().schemaFile);
  ToolFolder tool;
  tool.WriteGeneralSettings(LimitedSettings(connection));

  // Another session's uncommitted row for the same file: the call's INSERT
  // waits for it, its question sent and its answer pending.
  auto held = std::make_unique<HeldTransaction>(connection);
  held->Execute(
      "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
      "RMRK) VALUES (9, 999, 'held', 'waiting.pdf', 'held', '2026-01-01 00:00:00', 'held')");
  auto call = std::async(std::launch::async, [&] { return tool.Run(kRegistration); });
  ProcessResult result;
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < deadline &&
           call.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      waiting = QueryDirect(connection, GetParam().waitingInsertQuery).at(0).at(0) == "1";
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(waiting) << "the call never waited in its INSERT";
    // Thawed when this block ends, also when an assertion below fails.
    const FrozenServer frozen(server);
    result = call.get();
  }
  held.reset();
  Report(GetParam().name + " frozen while the INSERT waits", result);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_EQ(result.terminatingSignal, 0);
  EXPECT_THAT(result.standardOutput,
              AllOf(StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG "),
                    HasSubstr("'waiting.pdf'"), HasSubstr("\tCode = 80040e31\n"), Not(HasSubstr("vdpw"))));
  EXPECT_LT(Seconds(result.elapsed), kHangSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    PrivateServers, FrozenServerTest,
    ::testing::Values(FrozenCase{PrivateServer::Kind::MariaDB, "MariaDB", "mariadb.sql",
                                 "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                 "WHERE INFO LIKE 'INSERT INTO DOCUMENTS_MNG %'"},
                      FrozenCase{PrivateServer::Kind::PostgreSQL, "PostgreSQL", "postgresql.sql",
                                 "SELECT COUNT(*) FROM pg_stat_activity "
                                 "WHERE state = 'active' AND query LIKE 'INSERT INTO DOCUMENTS_MNG %'"}),
    [](const ::testing::TestParamInfo<FrozenCase>& info) { return info.param.name; });

// BEGIN EXCLUSIVE on the database from a sqlite3 process of its own, held for
// `seconds` and then committed; the constructor returns once the lock is held.
class ExclusiveSqliteLock {
 public:
  ExclusiveSqliteLock(const std::filesystem::path& database, int seconds) {
    const std::filesystem::path marker = database.string() + ".locked";
    const std::string script = "BEGIN EXCLUSIVE;\n.shell touch '" + marker.string() + "'\n.shell sleep " +
                               std::to_string(seconds) + "\nCOMMIT;\n";
    holder = std::async(std::launch::async, [database, script] {
      ProcessOptions options;
      options.standardInput = script;
      return RunProcess({"/usr/bin/sqlite3", database.string()}, options);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(marker)) {
      if (std::chrono::steady_clock::now() > deadline ||
          holder.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
        throw std::runtime_error("sqlite3 did not take the lock");
      }
    }
  }
  // Waits until the holder has let go.
  ~ExclusiveSqliteLock() { holder.wait(); }
  ExclusiveSqliteLock(const ExclusiveSqliteLock&) = delete;
  ExclusiveSqliteLock& operator=(const ExclusiveSqliteLock&) = delete;

 private:
  std::future<ProcessResult> holder;
};

const LiveTarget& SqliteTarget() {
  static const LiveTarget target = LiveTargets().front();
  return target;
}

std::vector<SqlRow> RegisteredFiles(const LiveDatabase& database) {
  return database.Query("SELECT FILE_NAME FROM DOCUMENTS_MNG ORDER BY FILE_NAME");
}

TEST(SqliteLockTimeoutTest, AnExclusiveLockEndsTheCallAfterItsLimits) {
  LiveDatabase database(SqliteTarget());
  database.CreateDocumentsTable();
  ToolFolder tool;
  tool.WriteGeneralSettings(LimitedSettings(database.ConnectionString()));
  ProcessResult result;
  {
    const ExclusiveSqliteLock lock(database.DatabaseFile(), 10);
    result = tool.Run(kRegistration);
  }
  // The driver connects all the same after waiting for the lock; the check
  // then times out, and the INSERT is not sent to wait a second time.
  Report("SQLite BEGIN EXCLUSIVE, registration", result);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_EQ(result.terminatingSignal, 0);
  EXPECT_THAT(result.standardOutput,
              AllOf(StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG "),
                    HasSubstr("\tCode = 80040e31\n"), HasSubstr("locked"),
                    HasSubstr("Not sent: an earlier command on this connection timed out.")));
  EXPECT_LT(Seconds(result.elapsed), kHangSeconds);
  EXPECT_TRUE(RegisteredFiles(database).empty());
}

TEST(SqliteLockTimeoutTest, AWritersUncommittedRowEndsTheInsertAfterTheCommandTimeout) {
  LiveDatabase database(SqliteTarget());
  database.CreateDocumentsTable();
  ToolFolder tool;
  tool.WriteGeneralSettings(LimitedSettings(database.ConnectionString()));
  HeldTransaction held(database.ConnectionString());
  held.Execute(
      "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
      "RMRK) VALUES (9, 999, 'held', 'other.pdf', 'held', '2026-01-01 00:00:00', 'held')");
  const ProcessResult result = tool.Run(kRegistration);
  Report("SQLite writer's uncommitted row, registration", result);
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  EXPECT_EQ(result.terminatingSignal, 0);
  EXPECT_THAT(result.standardOutput,
              AllOf(StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG "),
                    HasSubstr("'waiting.pdf'"), HasSubstr("\tCode = 80040e31\n"), HasSubstr("locked")));
  EXPECT_LT(Seconds(result.elapsed), kHangSeconds);
}

TEST(SqliteLockTimeoutTest, NoLimitWaitsForTheLockAndSucceeds) {
  LiveDatabase database(SqliteTarget());
  database.CreateDocumentsTable();
  ToolFolder tool;
  tool.WriteGeneralSettings(LimitedSettings(database.ConnectionString(), "0", "0"));
  ProcessResult result;
  {
    const ExclusiveSqliteLock lock(database.DatabaseFile(), 3);
    result = tool.Run(kRegistration);
  }
  Report("SQLite lock held 3 s, limits 0 (none), registration", result);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  EXPECT_EQ(result.standardOutput, "");
  // It waited for the lock instead of giving up.
  EXPECT_GT(Seconds(result.elapsed), 2.0);
  EXPECT_EQ(RegisteredFiles(database), std::vector<SqlRow>{{"waiting.pdf"}});
}

}  // namespace
}  // namespace vardocket::testing
