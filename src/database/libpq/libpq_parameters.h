// libpq's connection keywords made from the tool's ODBC connection string, so
// that the bulk import's COPY channel goes where the PostgreSQL ODBC driver
// goes: the same host list and ports (a failover's
// target_session_attrs through pqopt={...}), database, user, password and
// SSL mode, and the same SQL run after connecting (ConnSettings). A DSN's
// entries are read from odbc.ini as the driver reads them, for every key the
// string itself leaves out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardocket::libpq {

struct ConnectionParameters {
  // libpq keyword and value pairs, in the order libpq is to read them.
  std::vector<std::pair<std::string, std::string>> keywords;
  // SQL that the ODBC driver runs right after connecting; "" for none.
  std::string connSettings;
  // The password given, so that no message ever shows it; "" for none.
  std::string password;
};

// Reads entry `key` of data source `dsn` (odbc.ini); nullopt when absent.
using DsnEntryReader = std::function<std::optional<std::string>(const std::string& dsn, const std::string& key)>;

// The driver manager's own reading of odbc.ini (SQLGetPrivateProfileString).
std::optional<std::string> ReadOdbcIniEntry(const std::string& dsn, const std::string& key);

// The parameters for `connectionString` with a wait of at most
// `connectionTimeoutSeconds` to connect (0: none). Returns nullopt and sets
// `reason` when pqopt is not libpq's key=value form. Never shows a password.
std::optional<ConnectionParameters> MakeConnectionParameters(std::string_view connectionString,
                                                             int connectionTimeoutSeconds, std::string& reason,
                                                             const DsnEntryReader& readDsn = ReadOdbcIniEntry);

// `text` with every occurrence of `password` written as "****".
std::string MaskPassword(std::string text, const std::string& password);

}  // namespace vardocket::libpq
