// The database gone in the middle of a series of calls and back again: calls
// while it is away fail with a message and change nothing, a call cut off in
// its INSERT leaves no row, and calls after its return succeed.
//
// The servers here are private ones (PrivateServer), never the shared test
// servers. SQLite has no server to stop; its outages are another writer that
// holds the database locked longer than the caller waits, and the database
// file taken away and put back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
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
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;


// A series of registrations of the same document, one file each.
class Series {
 public:
  explicit Series(const std::string& connectionString) { Configure(connectionString); }

  void Configure(const std::string& connectionString) const {
    tool.WriteGeneralSettings({{"ConnectionString", connectionString}, {"MsgBoxOnError", "0"}, {"DetailedLog", "0"}});
  }

  ProcessResult Register(const std::string& file) const {
    return tool.Run({"1", "323", "100", file, "anna", "series", "1"});
  }

  ProcessResult TestConnection() const { return tool.Run({"test"}); }

  void ExpectRegistered(const std::string& file) const {
    const ProcessResult result = Register(file);
    EXPECT_EQ(result.exitStatus, 0) << file << " printed:\n" << result.standardOutput;
    EXPECT_EQ(result.standardOutput, "") << file;
  }

  // A call that cannot reach the database: exit -1, the connection failure
  // shown with the password masked, and the connection test says the same.
  void ExpectUnreachable(const std::string& file, const std::string& password) const {
    const ProcessResult result = Register(file);
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << file;
    EXPECT_EQ(result.terminatingSignal, 0) << file;
    EXPECT_THAT(result.standardOutput,
                AllOf(StartsWith("Connection String = "), HasSubstr("\nCADODataBase Error\n\tCode = "),
                      HasSubstr("\nGetLastError = "), Not(HasSubstr(password))))
        << file;
    const ProcessResult test = TestConnection();
    EXPECT_EQ(test.exitStatus, 0);
    EXPECT_THAT(test.standardOutput, StartsWith("\nConnection Faild:\nConnection String = "));
  }

 private:
  ToolFolder tool;
};

std::vector<SqlRow> RegisteredFiles(const std::string& connectionString) {
  return QueryDirect(connectionString, "SELECT FILE_NAME, USER_NAME FROM DOCUMENTS_MNG ORDER BY FILE_NAME");
}

std::vector<SqlRow> ByAnna(const std::vector<std::string>& files) {
  std::vector<SqlRow> rows;
  for (const std::string& file : files) rows.push_back({file, "anna"});
  return rows;
}

// An uncommitted row for `file` on a connection of its own: a caller that
// registers the same file waits in its INSERT until this transaction ends.
std::unique_ptr<HeldTransaction> HoldRow(const std::string& connectionString, const std::string& file) {
  auto held = std::make_unique<HeldTransaction>(connectionString);
  held->Execute(
      "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
      "VALUES (9, 999, 'held', " + QuoteSqlText(file) + ", 'held', '2026-01-01 00:00:00', 'held')");
  return held;
}

struct ServerCase {
  PrivateServer::Kind kind;
  std::string name;
  std::string schemaFile;
  // Counts the sessions of the server that are running an INSERT (only the
  // tool's: the held transaction is idle). The tool's INSERT is a prepared
  // statement, so the server shows it with placeholders, not anna's values.
  std::string waitingInsertQuery;
};

void PrintTo(const ServerCase& server, std::ostream* out) { *out << server.name; }

class ServerOutageTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerOutageTest, CallsDuringAnOutageFailCleanlyAndCallsAfterItSucceed) {
  PrivateServer server(GetParam().kind);
  VARDOCKET_SKIP_ON_PROBLEM(server.Start());
  const std::string connection = server.WithFreshDocumentsTable(GetParam().schemaFile);
  const Series series(connection);

  series.ExpectRegistered("before-1.pdf");
  series.ExpectRegistered("before-2.pdf");

  // A call cut off by the shutdown while it waits in its INSERT.
  auto held = HoldRow(connection, "cut-off.pdf");
  auto cutOff = std::async(std::launch::async, [&] { return series.Register("cut-off.pdf"); });
  // Should anything below fail, the held row goes before the call is waited
  // for, or the call would wait for it for ever.
  struct ReleaseFirst {
    std::unique_ptr<HeldTransaction>& held;
    ~ReleaseFirst() { held.reset(); }
  } releaseFirst{held};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (QueryDirect(connection, GetParam().waitingInsertQuery).at(0).at(0) != "1") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the call never reached its INSERT";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  server.Stop();
  const ProcessResult cut = cutOff.get();
  held.reset();
  EXPECT_EQ(cut.exitStatus, kFailureExitStatus);
  EXPECT_EQ(cut.terminatingSignal, 0);
  EXPECT_THAT(cut.standardOutput,
              AllOf(StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG "),
                    HasSubstr("'cut-off.pdf'"), HasSubstr("\nCADODataBase Error\n\tCode = ")));

  series.ExpectUnreachable("during-1.pdf", "vdpw");
  series.ExpectUnreachable("during-2.pdf", "vdpw");

  ASSERT_EQ(server.Start(), std::nullopt);
  for (const std::string file : {"cut-off.pdf", "during-1.pdf", "during-2.pdf", "after-1.pdf", "before-1.pdf"}) {
    series.ExpectRegistered(file);
  }
  EXPECT_THAT(RegisteredFiles(connection),
              ElementsAreArray(ByAnna({"after-1.pdf", "before-1.pdf", "before-2.pdf", "cut-off.pdf", "during-1.pdf",
                                       "during-2.pdf"})));
}

INSTANTIATE_TEST_SUITE_P(
    PrivateServers, ServerOutageTest,
    ::testing::Values(
        ServerCase{PrivateServer::Kind::MariaDB, "MariaDB", "mariadb.sql",
                   "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                   "WHERE INFO LIKE 'INSERT INTO DOCUMENTS_MNG %'"},
        ServerCase{PrivateServer::Kind::PostgreSQL, "PostgreSQL", "postgresql.sql",
                   "SELECT COUNT(*) FROM pg_stat_activity "
                   "WHERE state = 'active' AND query LIKE 'INSERT INTO DOCUMENTS_MNG %'"}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

const LiveTarget& SqliteTarget() {
  static const LiveTarget target = LiveTargets().front();
  return target;
}

TEST(SqliteOutageTest, CallsWhileAnotherWriterHoldsTheLockFailCleanlyAndSucceedAfterwards) {
  LiveDatabase database(SqliteTarget());
  database.CreateDocumentsTable();
  // The caller waits half a second for a lock (its own Timeout, kept as
  // given) instead of the 15 s that the default limits would give.
  const Series series(database.ConnectionString() + ";Timeout=500");

  series.ExpectRegistered("before-1.pdf");
  auto held = HoldRow(database.ConnectionString(), "held.pdf");
  for (const std::string file : {"during-1.pdf", "during-2.pdf"}) {
    const ProcessResult result = series.Register(file);
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << file;
    EXPECT_EQ(result.terminatingSignal, 0) << file;
    // The lock wait ran out: the time-out HRESULT, with SQLite's own words.
    EXPECT_THAT(result.standardOutput,
                AllOf(StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG "),
                      HasSubstr("'" + file + "'"), HasSubstr("\tCode = 80040e31\n"), HasSubstr("locked")))
        << file;
  }
  held.reset();  // rolls back

  for (const std::string file : {"during-1.pdf", "during-2.pdf", "after-1.pdf", "before-1.pdf"}) {
    series.ExpectRegistered(file);
  }
  EXPECT_THAT(RegisteredFiles(database.ConnectionString()),
              ElementsAreArray(ByAnna({"after-1.pdf", "before-1.pdf", "during-1.pdf", "during-2.pdf"})));
}

TEST(SqliteOutageTest, CallsWhileTheDatabaseFileIsAwayFailCleanlyAndSucceedWhenItIsBack) {
  LiveDatabase database(SqliteTarget());
  database.CreateDocumentsTable();
  // NoCreat=1: a missing file is an error instead of a new, empty database.
  const Series series(database.ConnectionString() + ";NoCreat=1;PWD=secret");
  const std::filesystem::path file = database.DatabaseFile();
  const std::filesystem::path away = file.string() + ".away";

  series.ExpectRegistered("before-1.pdf");
  std::filesystem::rename(file, away);
  series.ExpectUnreachable("during-1.pdf", "secret");
  EXPECT_FALSE(std::filesystem::exists(file)) << "the failed calls created a database file";
  std::filesystem::rename(away, file);

  for (const std::string name : {"during-1.pdf", "after-1.pdf", "before-1.pdf"}) series.ExpectRegistered(name);
  EXPECT_THAT(RegisteredFiles(database.ConnectionString()),
              ElementsAreArray(ByAnna({"after-1.pdf", "before-1.pdf", "during-1.pdf"})));
}

}  // namespace
}  // namespace vardocket::testing
