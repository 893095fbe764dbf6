// Every call ends within its limits + 2.5 s however the server misbehaves and
// whatever its driver is called: the real binary and the real MariaDB and
// PostgreSQL drivers, against the test servers reached through a
// MisbehavingProxy in this process, with ConnectionTimeout and CommandTimeout
// of 2 s (CommandTimeout 0, no limit, where only the connection's limit may
// end the wait):
// - a server that trickles its answer to the duplicate check, one byte every
//   half second (every byte resets a driver's read time-out);
// - a server whose greeting trickles;
// - a server that goes quiet during the session's set-up statement inside
//   Open (the tool's strict mode on MariaDB, the driver's ConnSettings on
//   PostgreSQL): Open as a whole keeps ConnectionTimeout;
// - READ_TIMEOUT=0 (and its kin) written in the connection string, with the
//   server quiet after the duplicate check was sent;
// - the PostgreSQL driver registered under a name containing "MariaDB"
//   (a private odbcinst.ini), which the driver's own options cannot bound.
// The measured durations are printed. The bound is the promise itself: the
// limits that apply to the call (ConnectionTimeout for `test`, both for a
// registration) plus 2.5 s. A call that would hang is killed 10 s later.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "misbehaving_proxy.h"
#include "support/expected_texts.h"
#include "support/live_databases.h"
#include "support/temp_folder.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Reply = MisbehavingProxy::Reply;

constexpr double kBeyondLimits = 2.5;
constexpr char kDuplicateCheck[] = "DOCUMENTS_MNG";
constexpr char kLookAlikeDriver[] = "MariaDB Look-alike";

struct Scenario {
  std::string name;
  std::string server;  // "MariaDB" or "PostgreSQL"
  Reply reply;
  // What the client sends before the server misbehaves: "" (from the first
  // byte), kDuplicateCheck, or "set-up" (the session's set-up statement).
  std::string after;
  bool registration;  // else `vardocket test`
  long connectionTimeout;
  long commandTimeout;
  std::string extraKeys = "";  // appended to the connection string
  bool lookAlikeDriver = false;
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.server << ": " << s.name; }

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> scenarios;
  for (const std::string server : {"MariaDB", "PostgreSQL"}) {
    scenarios.push_back({"trickled answer to the duplicate check", server, Reply::Trickle, kDuplicateCheck, true, 2, 2});
    scenarios.push_back({"trickled greeting, test", server, Reply::Trickle, "", false, 2, 2});
    scenarios.push_back({"trickled greeting, registration", server, Reply::Trickle, "", true, 2, 2});
    scenarios.push_back({"quiet during session set-up, CommandTimeout 0, test", server, Reply::Withhold, "set-up",
                         false, 2, 0});
    scenarios.push_back({"quiet during session set-up, CommandTimeout 0, registration", server, Reply::Withhold,
                         "set-up", true, 2, 0});
    scenarios.push_back({"READ_TIMEOUT=0 in the string, quiet after the duplicate check", server, Reply::Withhold,
                         kDuplicateCheck, true, 2, 2, ";READ_TIMEOUT=0;WRITE_TIMEOUT=0;CONN_TIMEOUT=0"});
  }
  scenarios.push_back({"driver registered as \"MariaDB Look-alike\", quiet after the duplicate check", "PostgreSQL",
                       Reply::Withhold, kDuplicateCheck, true, 2, 2, "", true});
  return scenarios;
}

std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) {
  std::string name = info.param.server + "_";
  bool upper = true;
  for (const char c : info.param.name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

LiveTarget TargetNamed(const std::string& name) {
  for (const LiveTarget& target : LiveTargets()) {
    if (target.name == name) return target;
  }
  throw std::runtime_error("no live target " + name);
}

// The value of `key` in a plain connection string of the test servers
// (pairs without ';' in their values), or "".
std::string PlainValue(const std::string& connectionString, const std::string& key) {
  std::istringstream pairs(connectionString);
  std::string pair;
  while (std::getline(pairs, pair, ';')) {
    if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
  }
  return "";
}

// The session's set-up statement as it reaches the server.
std::string SetUpTrigger(const std::string& server) {
  // The tool adds STRICT_ALL_TABLES to MariaDB's sql_mode; LiveDatabase
  // gives PostgreSQL its schema through the driver's ConnSettings.
  return server == "MariaDB" ? "sql_mode" : "search_path";
}

// A copy of the odbcinst.ini in use, with the PostgreSQL Unicode driver's
// library registered once more as kLookAlikeDriver; returns its folder.
std::string WriteLookAlikeDriverIni(const TempFolder& folder) {
  const char* systemIni = std::getenv("ODBCSYSINI");
  std::ifstream in(std::string(systemIni ? systemIni : "/etc") + "/odbcinst.ini");
  std::stringstream contents;
  contents << in.rdbuf();
  std::string library;
  bool inSection = false;
  std::istringstream lines(contents.str());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '[') inSection = line.rfind("[PostgreSQL Unicode]", 0) == 0;
    if (inSection && line.rfind("Driver", 0) == 0 && line.find('=') != std::string::npos) {
      library = line.substr(line.find('=') + 1);
      library.erase(0, library.find_first_not_of(" \t"));
    }
  }
  if (library.empty()) throw std::runtime_error("no PostgreSQL Unicode driver in odbcinst.ini");
  folder.WriteFile("odbcinst.ini", contents.str() + "\n[" + kLookAlikeDriver + "]\nDriver=" + library +
                                       "\nCommLog=0\nDebug=0\n");
  folder.WriteFile("odbc.ini", "");
  return folder.Path().string();
}

const std::vector<std::string> kRegistration = {"1", "323", "100", "trickle.pdf", "anna", "timeout", "1"};

class MisbehavingServerTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(MisbehavingServerTest, TheCallEndsWithinItsLimitsAndTwoAndAHalfSeconds) {
  const Scenario& s = GetParam();
  const LiveTarget target = TargetNamed(s.server);
  VARDOCKET_SKIP_UNLESS_LIVE(target);
  LiveDatabase database(target);
  database.CreateDocumentsTable();
  const std::string& real = database.ConnectionString();
  MisbehavingProxy proxy(PlainValue(real, "Server"), std::stoi(PlainValue(real, "Port")), s.reply,
                         s.after == "set-up" ? SetUpTrigger(s.server) : s.after);
  std::string connectionString = ReplaceConnectionStringValue(real, "Port", std::to_string(proxy.Port()));
  const TempFolder odbcFolder;
  ProcessOptions options;
  if (s.lookAlikeDriver) {
    options.environment["ODBCSYSINI"] = WriteLookAlikeDriverIni(odbcFolder);
    connectionString =
        ReplaceConnectionStringValue(connectionString, "Driver", std::string("{") + kLookAlikeDriver + "}");
  }
  connectionString += s.extraKeys;
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", connectionString},
                             {"ConnectionTimeout", std::to_string(s.connectionTimeout)},
                             {"CommandTimeout", std::to_string(s.commandTimeout)}});
  const double bound =
      static_cast<double>(s.connectionTimeout + (s.registration ? s.commandTimeout : 0)) + kBeyondLimits;
  options.killAfter = std::chrono::milliseconds(static_cast<long>((bound + 10) * 1000));

  const ProcessResult result = tool.Run(s.registration ? kRegistration : std::vector<std::string>{"test"}, options);
  const double seconds = static_cast<double>(result.elapsed.count()) / 1000.0;
  std::printf("[timeout] %-10s %-72s limits %ld/%ld s, ended after %5.2f s (bound %.1f s)\n", s.server.c_str(),
              s.name.c_str(), s.connectionTimeout, s.commandTimeout, seconds, bound);
  std::fflush(stdout);

  EXPECT_TRUE(proxy.Triggered()) << "the server never misbehaved";
  EXPECT_EQ(result.terminatingSignal, 0) << "killed: the call hung";
  EXPECT_LE(seconds, bound);
  // PostgreSQL's own login time-out counts in whole seconds and may end the
  // wait for a greeting before the limit; it then keeps its own code.
  const bool driversOwnLoginTimeout = s.server == "PostgreSQL" && s.after.empty();
  EXPECT_THAT(result.standardOutput,
              AllOf(driversOwnLoginTimeout ? ::testing::AnyOf(HasSubstr("\tCode = 80040e31\n"), HasSubstr("timeout expired"))
                                           : ::testing::Matcher<const std::string&>(HasSubstr("\tCode = 80040e31\n")),
                    Not(HasSubstr("vdpw"))));
  if (!s.registration) {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_THAT(result.standardOutput, StartsWith("\nConnection Faild:\n"));
    return;
  }
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  if (s.after == kDuplicateCheck) {
    // The check timed out, so its outcome is unknown, and the INSERT was not sent.
    EXPECT_THAT(result.standardOutput,
                AllOf(StartsWith("Error in query, no records Affected from query:\nINSERT INTO DOCUMENTS_MNG "),
                      HasSubstr("The statement's outcome is unknown"),
                      HasSubstr("Not sent: an earlier command on this connection timed out.")));
  } else {
    EXPECT_THAT(result.standardOutput, AllOf(StartsWith("Connection String = "),
                                             Not(HasSubstr("The statement's outcome is unknown"))));
  }
  EXPECT_TRUE(database.Query("SELECT FILE_NAME FROM DOCUMENTS_MNG").empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, MisbehavingServerTest, ::testing::ValuesIn(Scenarios()), ScenarioName);

}  // namespace
}  // namespace vardocket::testing
