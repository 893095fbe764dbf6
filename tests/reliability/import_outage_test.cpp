// vardocket-import while its database server stops: the run ends with a
// clear message and status 1 or 2, leaves whole rows only, and the same file
// run again once the server is back finishes it without doubling a row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <future>
#include <string>
#include <thread>

#include "support/tool_folder.h"
#include "private_server.h"
#include "support/live_databases.h"

namespace vardocket::testing {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

// One server kind per instance: `name` becomes the test name's suffix, and `schemaFile` is passed
// to WithFreshDocumentsTable.
struct ImportServerCase {
  PrivateServer::Kind kind;
  std::string name;
  std::string schemaFile;
};

// Lets gtest print a failing instance by its server name rather than as raw bytes.
void PrintTo(const ImportServerCase& server, std::ostream* out) { *out << server.name; }

class ImportOutageTest : public ::testing::TestWithParam<ImportServerCase> {};

// `where` is appended right after the table name, so it must begin with a space. at() throws if
// the query returns no row.
long CountRows(const std::string& connection, const std::string& where = "") {
  return std::stol(*QueryDirect(connection, "SELECT COUNT(*) FROM DOCUMENTS_MNG" + where).at(0).at(0));
}

TEST_P(ImportOutageTest, ServerStoppedMidImportLeavesWholeRowsAndARerunFinishes) {
  PrivateServer server(GetParam().kind);
  VARDOCKET_SKIP_ON_PROBLEM(server.Start());
  const std::string connection = server.WithFreshDocumentsTable(GetParam().schemaFile);

  ToolFolder tool;
  // Two seconds of attempts to open the connection again, then the run gives up.
  tool.WriteGeneralSettings({{"ConnectionString", connection}, {"MsgBoxOnError", "0"}, {"ConnectionTimeout", "2"}});
  const std::filesystem::path importBinary = tool.Path() / "vardocket-import";
  std::filesystem::copy_file(VARDOCKET_IMPORT_BINARY, importBinary);
  // Several seconds of work, so that the server stops while it goes on.
  constexpr int kRecords = 200000;
  std::string csv;
  for (int i = 0; i < kRecords; ++i) {
    csv += "1,323," + std::to_string(i) + ",outage" + std::to_string(i) + ".pdf,anna,whole row\n";
  }
  const std::filesystem::path input = tool.WriteFile("in.csv", csv);

  // Runs asynchronously so this thread can watch the table and stop the server mid-run. The lambda
  // captures locals by reference, which is sound because get() is called while they are still
  // alive.
  auto firstRun = std::async(std::launch::async, [&] { return RunTool(importBinary.string(), {input.string()}); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waiting for the first committed batch makes sure the stop hits a run that has already written
  // something. The 60 s deadline fails the test instead of hanging it.
  while (CountRows(connection) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import never committed a batch";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  server.Stop();
  const ProcessResult stopped = firstRun.get();
  EXPECT_THAT(stopped.exitStatus, AnyOf(1, 2));
  // A zero signal shows the tool ended on its own instead of crashing or being killed.
  EXPECT_EQ(stopped.terminatingSignal, 0);
  EXPECT_THAT(stopped.standardError, HasSubstr("The connection to the database was lost"));
  EXPECT_THAT(stopped.standardError, ::testing::Not(HasSubstr("vdpw")));

  // The server must be running again before any row can be counted; nullopt means Start reported
  // no problem.
  ASSERT_EQ(server.Start(), std::nullopt);
  const long afterStop = CountRows(connection);
  EXPECT_LT(afterStop, kRecords) << "the import ended before the server stopped";
  // Whole rows only: every row that is there carries all its values.
  EXPECT_EQ(CountRows(connection, " WHERE USER_NAME = 'anna' AND RMRK = 'whole row' AND LAST_UPD_DATE IS NOT NULL"),
            afterStop);

  // Running the same file again must register only the rest. With 40000 rows already present, the
  // summary reads "160000 registered, 40000 already registered, 0 failed".
  const ProcessResult rerun = RunTool(importBinary.string(), {input.string()});
  EXPECT_EQ(rerun.exitStatus, 0) << rerun.standardError;
  EXPECT_THAT(rerun.standardOutput, HasSubstr(std::to_string(kRecords - afterStop) + " registered, " +
                                              std::to_string(afterStop) + " already registered, 0 failed"));
  EXPECT_EQ(CountRows(connection), kRecords);
}

// Unlike the test above, ConnectionTimeout is left unset, and the run must get through a
// three-second outage and still succeed.
TEST_P(ImportOutageTest, AServerRestartedDuringTheImportIsRiddenOut) {
  PrivateServer server(GetParam().kind);
  VARDOCKET_SKIP_ON_PROBLEM(server.Start());
  const std::string connection = server.WithFreshDocumentsTable(GetParam().schemaFile);

  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", connection}, {"MsgBoxOnError", "0"}});
  const std::filesystem::path importBinary = tool.Path() / "vardocket-import";
  std::filesystem::copy_file(VARDOCKET_IMPORT_BINARY, importBinary);
  constexpr int kRecords = 300000;
  std::string csv;
  for (int i = 0; i < kRecords; ++i) {
    csv += "1,323," + std::to_string(i) + ",restart" + std::to_string(i) + ".pdf,anna,whole row\n";
  }
  const std::filesystem::path input = tool.WriteFile("in.csv", csv);
  const std::filesystem::path report = tool.Path() / "report.csv";

  auto run = std::async(std::launch::async, [&] {
    return RunTool(importBinary.string(), {"--report", report.string(), input.string()});
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CountRows(connection) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import never committed a batch";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  server.Stop();
  // The server stays down for three seconds before it is started again, while the import keeps
  // running.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_EQ(server.Start(), std::nullopt);
  const ProcessResult result = run.get();
  // The exit status and the elapsed milliseconds are printed for information only; no bound is
  // asserted on the time.
  std::cout << "[ figures  ] " << GetParam().name << " restarted during the import: exit " << result.exitStatus
            << ", " << result.elapsed.count() << " ms\n";
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(CountRows(connection), kRecords);
  // Every generated file name restart<i>.pdf is unique, so a distinct count equal to kRecords
  // shows that no record was stored twice.
  EXPECT_EQ(std::stol(*QueryDirect(connection, "SELECT COUNT(DISTINCT FILE_NAME) FROM DOCUMENTS_MNG").at(0).at(0)),
            kRecords);
  // The report tells every record once: a header and one line each, none failed.
  std::ifstream reportStream(report);
  std::string line;
  long lines = 0;
  long failed = 0;
  // getline counts the header plus one line per record, so a complete report has kRecords + 1
  // lines.
  while (std::getline(reportStream, line)) {
    ++lines;
    if (line.find(",failed,") != std::string::npos) ++failed;
  }
  EXPECT_EQ(lines, kRecords + 1);
  EXPECT_EQ(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    PrivateServers, ImportOutageTest,
    ::testing::Values(ImportServerCase{PrivateServer::Kind::MariaDB, "MariaDB", "mariadb.sql"},
                      ImportServerCase{PrivateServer::Kind::PostgreSQL, "PostgreSQL", "postgresql.sql"}),
    [](const ::testing::TestParamInfo<ImportServerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardocket::testing
