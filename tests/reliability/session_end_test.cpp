// Every call ends its session with the server cleanly, a call whose statement
// failed as much as one that succeeded. A session that the process leaves
// open when it ends is an aborted connection to the server: a warning in its
// log and a count in its status for every failed call, which an administrator
// cannot tell from real network trouble.
//
// Counted on a private server (PrivateServer), where no other test's sessions
// add to the counts: MariaDB's Aborted_clients, PostgreSQL's
// sessions_abandoned of the test database. At the end a client that ends
// without disconnecting must be counted too: that proves the count sees such
// sessions, and once it is counted, so is every call of the tool before it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/odbc/odbc_headers.h"
#include "private_server.h"
#include "support/expected_texts.h"
#include "support/live_databases.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using namespace std::chrono_literals;

struct ServerCase {
  PrivateServer::Kind kind;
  std::string name;
  std::string schemaFile;
  // One row whose last column is the number of sessions that ended without
  // their client saying goodbye.
  std::string abortedSessionsQuery;
};

void PrintTo(const ServerCase& server, std::ostream* out) { *out << server.name; }

long long AbortedSessions(const std::string& connectionString, const std::string& query) {
  const std::vector<SqlRow> rows = QueryDirect(connectionString, query);
  if (rows.size() != 1 || rows.front().empty() || !rows.front().back()) {
    throw std::runtime_error("no count from: " + query);
  }
  return std::stoll(*rows.front().back());
}

// Connects in a process of its own that then ends without disconnecting, as
// a client that crashed would. Returns whether it connected.
bool AbandonSession(const std::string& connectionString) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection);
    const SQLRETURN rc =
        SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    _exit(SQL_SUCCEEDED(rc) ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SessionEndTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(SessionEndTest, FailedCallsEndTheirSessionsCleanly) {
  PrivateServer server(GetParam().kind);
  VARDOCKET_SKIP_ON_PROBLEM(server.Start());
  const std::string connection = server.WithFreshDocumentsTable(GetParam().schemaFile);
  const std::string& countQuery = GetParam().abortedSessionsQuery;
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", connection}, {"MsgBoxOnError", "0"}, {"DetailedLog", "0"}});

  const long long before = AbortedSessions(connection, countQuery);
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int exitStatus;
  } calls[] = {
      {"user name longer than its column", {"1", "323", "100", "long.pdf", std::string(300, 'u')}, kFailureExitStatus},
      {"rollback of a file never registered", {"1", "323", "100", "none.pdf", "anna", "/rollback"}, kFailureExitStatus},
      {"registration", {"1", "323", "100", "new.pdf", "anna"}, 0},
      {"same file again", {"1", "323", "100", "new.pdf", "anna"}, 0},
      {"connection test", {"test"}, 0},
  };
  for (const auto& call : calls) {
    const ProcessResult result = tool.Run(call.arguments);
    EXPECT_EQ(result.exitStatus, call.exitStatus) << call.what << " printed:\n" << result.standardOutput;
  }
  ExecuteDirect(connection, "DROP TABLE DOCUMENTS_MNG");
  const ProcessResult missingTable = tool.Run({"1", "323", "100", "late.pdf", "anna"});
  EXPECT_EQ(missingTable.exitStatus, kFailureExitStatus) << "missing table printed:\n" << missingTable.standardOutput;

  ASSERT_TRUE(AbandonSession(connection)) << "the abandoning client did not connect";
  long long aborted = AbortedSessions(connection, countQuery) - before;
  for (int attempt = 0; attempt < 200 && aborted < 1; ++attempt) {
    std::this_thread::sleep_for(100ms);
    aborted = AbortedSessions(connection, countQuery) - before;
  }
  EXPECT_EQ(aborted, 1) << "sessions that ended without a goodbye, the abandoning client's included";
}

INSTANTIATE_TEST_SUITE_P(
    PrivateServers, SessionEndTest,
    ::testing::Values(ServerCase{PrivateServer::Kind::MariaDB, "MariaDB", "mariadb.sql",
                                 "SHOW GLOBAL STATUS LIKE 'Aborted_clients'"},
                      ServerCase{PrivateServer::Kind::PostgreSQL, "PostgreSQL", "postgresql.sql",
                                 "SELECT sessions_abandoned FROM pg_stat_database WHERE datname = current_database()"}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardocket::testing
