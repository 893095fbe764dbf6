#include "database/libpq/libpq_parameters.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <memory>

#include "database/connection_string_pairs.h"
#include "database/odbc/odbc_headers.h"
// The driver manager's installer library reads odbc.ini as the drivers do.
#include <odbcinst.h>

namespace vardocket::libpq {
namespace {

// A setting the ODBC driver takes under any of `names` (connection string
// and odbc.ini alike), and the libpq keyword it becomes ("" for none).
struct KeyRow {
  std::array<std::string_view, 3> names;
  std::string_view keyword;
};

constexpr KeyRow kKeys[] = {
    {{"Server", "Servername", ""}, "host"},
    {{"Port", "", ""}, "port"},
    {{"Database", "", ""}, "dbname"},
    {{"UID", "Username", ""}, "user"},
    {{"PWD", "Password", ""}, "password"},
    {{"SSLmode", "", ""}, "sslmode"},
    {{"pqopt", "", ""}, ""},
    {{"ConnSettings", "", ""}, ""},
};

// The value of the setting `row` names: from the string, else the DSN's.
std::optional<std::string> SettingOf(const std::vector<ConnectionStringPair>& pairs, const KeyRow& row,
                                     const std::optional<std::string>& dsn, const DsnEntryReader& readDsn) {
  for (const ConnectionStringPair& pair : pairs) {
    for (std::string_view name : row.names) {
      if (!name.empty() && ConnectionStringKeyIs(pair.key, name)) return pair.value;
    }
  }
  if (!dsn || dsn->empty() || !readDsn) return std::nullopt;
  for (std::string_view name : row.names) {
    if (name.empty()) continue;
    if (std::optional<std::string> value = readDsn(*dsn, std::string(name)); value && !value->empty()) return value;
  }
  return std::nullopt;
}

// Adds the options of libpq's key=value string `options`; false when libpq
// cannot read them.
bool AddOptions(ConnectionParameters& parameters, const std::string& options) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(options.c_str(), &error);
  if (parsed == nullptr) {
    PQfreemem(error);
    return false;
  }
  for (const PQconninfoOption* option = parsed; option->keyword != nullptr; ++option) {
    if (option->val == nullptr) continue;
    parameters.keywords.emplace_back(option->keyword, option->val);
    if (std::string_view(option->keyword) == "password") parameters.password = option->val;
  }
  PQconninfoFree(parsed);
  return true;
}

}  // namespace

std::optional<std::string> ReadOdbcIniEntry(const std::string& dsn, const std::string& key) {
  std::array<char, 4096> value{};
  const int length = SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), "", value.data(),
                                                static_cast<int>(value.size()), "odbc.ini");
  if (length <= 0) return std::nullopt;
  return std::string(value.data(), std::min<std::size_t>(static_cast<std::size_t>(length), value.size() - 1));
}

std::optional<ConnectionParameters> MakeConnectionParameters(std::string_view connectionString,
                                                             int connectionTimeoutSeconds, std::string& reason,
                                                             const DsnEntryReader& readDsn) {
  const std::vector<ConnectionStringPair> pairs = SplitConnectionString(connectionString);
  std::optional<std::string> dsn;
  for (const ConnectionStringPair& pair : pairs) {
    if (ConnectionStringKeyIs(pair.key, "DSN")) {
      dsn = pair.value;
      break;
    }
  }
  ConnectionParameters parameters;
  std::optional<std::string> pqopt;
  for (const KeyRow& row : kKeys) {
    std::optional<std::string> value = SettingOf(pairs, row, dsn, readDsn);
    if (!value) continue;
    if (row.names[0] == "pqopt") {
      pqopt = std::move(value);
    } else if (row.names[0] == "ConnSettings") {
      parameters.connSettings = std::move(*value);
    } else if (!value->empty()) {
      if (row.keyword == "password") parameters.password = *value;
      parameters.keywords.emplace_back(row.keyword, std::move(*value));
    }
  }
  // Texts go as the locale's characters, as the ODBC driver's narrow calls
  // take them.
  parameters.keywords.emplace_back("client_encoding", "auto");
  parameters.keywords.emplace_back("fallback_application_name", "vardocket-import");
  if (connectionTimeoutSeconds > 0) {
    parameters.keywords.emplace_back("connect_timeout", std::to_string(connectionTimeoutSeconds));
  }
  // A server that vanishes without closing the connection (a host gone, a
  // network cut) is noticed instead of waited for: keepalives while idle,
  // and a limit on data the server does not acknowledge.
  parameters.keywords.emplace_back("keepalives", "1");
  parameters.keywords.emplace_back("keepalives_idle", "10");
  parameters.keywords.emplace_back("keepalives_interval", "5");
  parameters.keywords.emplace_back("keepalives_count", "3");
  // pqopt comes last so that what it names wins, as it does in the driver.
  if (pqopt && !AddOptions(parameters, *pqopt)) {
    reason = "the connection string's pqopt is not a list of libpq options (key=value ...)";
    return std::nullopt;
  }
  return parameters;
}

std::string MaskPassword(std::string text, const std::string& password) {
  if (password.empty()) return text;
  for (std::size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 4)) {
    text.replace(at, password.size(), "****");
  }
  return text;
}

}  // namespace vardocket::libpq
