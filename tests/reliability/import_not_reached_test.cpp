// vardocket-import when its server goes for good in the middle of a run: the
// records it never reached are counted in the summary and told in the
// report, one line each, so that the report accounts for every record of
// the file and agrees with the table (but for a batch whose COMMIT went
// unanswered, which the report calls not known).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "private_server.h"
#include "support/live_databases.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::HasSubstr;

struct NotReachedCase {
  PrivateServer::Kind kind;
  std::string name;
  std::string schemaFile;
};

void PrintTo(const NotReachedCase& server, std::ostream* out) { *out << server.name; }

class ImportNotReachedTest : public ::testing::TestWithParam<NotReachedCase> {};

long CountRows(const std::string& connection) {
  return std::stol(*QueryDirect(connection, "SELECT COUNT(*) FROM DOCUMENTS_MNG").at(0).at(0));
}

TEST_P(ImportNotReachedTest, RecordsAfterALostConnectionAreCountedAndReported) {
  PrivateServer server(GetParam().kind);
  VARDOCKET_SKIP_ON_PROBLEM(server.Start());
  const std::string connection = server.WithFreshDocumentsTable(GetParam().schemaFile);

  ToolFolder tool;
  // A short ConnectionTimeout: the run gives up on the server soon.
  tool.WriteGeneralSettings({{"ConnectionString", connection}, {"MsgBoxOnError", "0"}, {"ConnectionTimeout", "1"}});
  const std::filesystem::path importBinary = tool.Path() / "vardocket-import";
  std::filesystem::copy_file(VARDOCKET_IMPORT_BINARY, importBinary);
  constexpr long kRecords = 200000;
  std::string csv;
  for (long i = 0; i < kRecords; ++i) csv += "1,323," + std::to_string(i) + ",gone" + std::to_string(i) + ".pdf\n";
  const std::filesystem::path input = tool.WriteFile("in.csv", csv);
  const std::string report = (tool.Path() / "report.csv").string();

  auto run = std::async(std::launch::async, [&] {
    return RunTool(importBinary.string(), {"--batch-size", "2000", "--report", report, input.string()});
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CountRows(connection) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import never committed a batch";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  server.Stop();
  const ProcessResult stopped = run.get();
  EXPECT_EQ(stopped.exitStatus, 1) << stopped.standardError;

  std::smatch summary;
  ASSERT_TRUE(std::regex_match(stopped.standardOutput, summary,
                               std::regex("([0-9]+) records in [^\n]*: ([0-9]+) registered, 0 already registered, "
                                          "([0-9]+) failed, ([0-9]+) not reached\n")))
      << stopped.standardOutput;
  const long done = std::stol(summary[1]);
  const long registered = std::stol(summary[2]);
  const long failed = std::stol(summary[3]);
  const long notReached = std::stol(summary[4]);
  EXPECT_EQ(registered + failed, done);
  EXPECT_EQ(done + notReached, kRecords);
  EXPECT_GT(notReached, 0) << "the run ended before the server stopped";

  // One line per record: what was done, then every record not reached.
  const std::string text = ReadWholeFile(report);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRecords + 1));
  long reportedRegistered = 0;
  long notKnown = 0;
  for (long record = 1; record <= kRecords; ++record) {
    const std::string& line = lines[record];
    ASSERT_EQ(line.substr(0, line.find(',')), std::to_string(record));
    if (record > done) {
      ASSERT_EQ(line, std::to_string(record) + ",not reached,");
    } else {
      ASSERT_THAT(line, ::testing::Not(HasSubstr("not reached")));
      if (line == std::to_string(record) + ",registered,") ++reportedRegistered;
      if (line.find("not known whether done") != std::string::npos) ++notKnown;
    }
  }
  EXPECT_EQ(reportedRegistered, registered);

  ASSERT_EQ(server.Start(), std::nullopt);
  // A batch whose COMMIT the stopping server carried out without answering
  // may be there, and its records say that it is not known.
  const long rows = CountRows(connection);
  EXPECT_GE(rows, registered);
  EXPECT_LE(rows, registered + notKnown);
}

INSTANTIATE_TEST_SUITE_P(
    PrivateServers, ImportNotReachedTest,
    ::testing::Values(NotReachedCase{PrivateServer::Kind::MariaDB, "MariaDB", "mariadb.sql"},
                      NotReachedCase{PrivateServer::Kind::PostgreSQL, "PostgreSQL", "postgresql.sql"}),
    [](const ::testing::TestParamInfo<NotReachedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardocket::testing
