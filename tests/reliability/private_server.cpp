#include "private_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/live_databases.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace vardocket::testing {
namespace {

// A port on 127.0.0.1 that nothing listens on at the moment: the system's
// choice for a socket bound to port 0.
int FreePort() {
  const int socketHandle = socket(AF_INET, SOCK_STREAM, 0);
  if (socketHandle < 0) throw std::runtime_error("no socket to find a free port with");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  const bool found = bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(socketHandle);
  if (!found) throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

// The port that `variable` names, on a machine that hands out ports to the
// people who share it; otherwise a free one.
int PortFor(const char* variable) {
  if (const char* given = std::getenv(variable); given != nullptr && *given != '\0') return std::stoi(given);
  return FreePort();
}

// The value of `export NAME='value'` in the env.sh the script writes.
std::optional<std::string> ExportedValue(const std::string& script, const std::string& name) {
  std::istringstream lines(script);
  std::string line;
  const std::string prefix = "export " + name + "='";
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() && line.back() == '\'') {
      return line.substr(prefix.size(), line.size() - prefix.size() - 1);
    }
  }
  return std::nullopt;
}

}  // namespace

PrivateServer::PrivateServer(Kind kind)
    : kind(kind), folder(std::make_unique<TempFolder>()), mariadbPort(PortFor("VARDOCKET_PRIVATE_MARIADB_PORT")),
      postgresqlPort(PortFor("VARDOCKET_PRIVATE_POSTGRESQL_PORT")) {
  // The servers run as other users, who must be able to reach the state folder.
  std::filesystem::permissions(folder->Path(), std::filesystem::perms::owner_all |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
  stateFolder = (folder->Path() / "servers").string();
}

PrivateServer::~PrivateServer() {
  try {
    RunScript("stop");
  } catch (const std::exception&) {
    // The folder goes anyway; a server left running would be found by its port.
  }
}

std::string PrivateServer::RunScript(const std::string& command) const {
  ProcessOptions options;
  options.environment = {{"VARDOCKET_MARIADB_PORT", std::to_string(mariadbPort)},
                         {"VARDOCKET_POSTGRESQL_PORT", std::to_string(postgresqlPort)}};
  const ProcessResult result =
      RunProcess({"/bin/bash", VARDOCKET_TEST_SERVERS_SCRIPT, command, stateFolder,
                  kind == Kind::MariaDB ? "mariadb" : "postgresql"},
                 options);
  if (result.exitStatus != 0) {
    throw std::runtime_error("test-servers.sh " + command + " failed with status " +
                             std::to_string(result.exitStatus) + ":\n" + result.standardOutput +
                             result.standardError);
  }
  return result.standardOutput;
}

std::optional<std::string> PrivateServer::Start() {
  try {
    RunScript("start");
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  const std::string variable = kind == Kind::MariaDB ? "VARDOCKET_TEST_MARIADB" : "VARDOCKET_TEST_POSTGRESQL";
  const std::optional<std::string> value = ExportedValue(ReadWholeFile(stateFolder + "/env.sh"), variable);
  if (!value) return "test-servers.sh wrote no " + variable + " into " + stateFolder + "/env.sh";
  connectionString = *value;
  return std::nullopt;
}

void PrivateServer::Stop() { RunScript("stop"); }

std::vector<int> PrivateServer::ProcessIds() const {
  const std::string pidFile = kind == Kind::MariaDB ? stateFolder + "/mariadb/run/mariadb.pid"
                                                    : stateFolder + "/postgresql/data/postmaster.pid";
  std::ifstream in(pidFile);
  int main = 0;
  if (!(in >> main) || main <= 0) return {};
  std::vector<int> ids{main};
  // Children: the fourth field of /proc/PID/stat is the parent's id (the
  // second, the name in parentheses, may hold blanks: read after its ')').
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    int parent = 0;
    if (fields >> state >> parent && parent == main) ids.push_back(std::stoi(name));
  }
  return ids;
}

const std::string& PrivateServer::WithFreshDocumentsTable(const std::string& schemaFile) const {
  ExecuteDirect(connectionString, "DROP TABLE IF EXISTS DOCUMENTS_MNG");
  RunSqlScript(connectionString, SchemaDirectory() / schemaFile);
  return connectionString;
}

std::string PrivateServer::RootConnectionString() const {
  // The socket test-servers.sh gives the server in its state folder.
  return "Driver={MariaDB Unicode};Socket=" + stateFolder + "/mariadb/run/mariadb.sock;UID=root";
}

}  // namespace vardocket::testing
