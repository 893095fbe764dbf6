#include "database/odbc/driver_timeout_options.h"

#include <algorithm>
#include <climits>

#include "database/connection_string_pairs.h"
#include "platform/ascii_text.h"

namespace vardocket::odbc {
namespace {

// SQLite's lock wait in milliseconds. The driver waits once while connecting
// and twice for a statement that meets the lock, so the wait is the
// connection's limit or half the command's, whichever is shorter; 0 (no
// limit) becomes the longest wait the driver knows, as 0 itself would mean
// not waiting at all.
long SqliteLockWait(long connectionTimeout, long commandTimeout) {
  long milliseconds = INT_MAX;
  if (connectionTimeout > 0) milliseconds = std::min(milliseconds, connectionTimeout * 1000);
  if (commandTimeout > 0) milliseconds = std::min(milliseconds, std::max(commandTimeout * 1000 / 2, 1L));
  return milliseconds;
}

class OptionAppender {
 public:
  explicit OptionAppender(const std::string& connectionString) : original(connectionString), text(connectionString) {}

  void AddUnlessGiven(std::string_view key, long value) {
    if (FindConnectionStringValue(original, key)) return;
    if (!text.empty() && text.back() != ';') text += ';';
    text.append(key);
    text += '=';
    text += std::to_string(value);
  }

  std::string Text() const { return text; }

 private:
  const std::string& original;
  std::string text;
};

}  // namespace

DriverFamily DriverFamilyOf(const std::string& connectionString) {
  const std::string name = LowerAscii(FindConnectionStringValue(connectionString, "DRIVER").value_or(""));
  if (name.find("mariadb") != std::string::npos || name.find("maodbc") != std::string::npos) {
    return DriverFamily::kMariaDb;
  }
  if (name.find("sqlite") != std::string::npos) return DriverFamily::kSqlite;
  return DriverFamily::kOther;
}

std::string WithDriverTimeoutOptions(const std::string& connectionString, long connectionTimeout,
                                     long commandTimeout) {
  OptionAppender options(connectionString);
  switch (DriverFamilyOf(connectionString)) {
    case DriverFamily::kMariaDb:
      // 0 is the driver's own "no limit".
      if (connectionTimeout > 0) options.AddUnlessGiven("CONN_TIMEOUT", connectionTimeout);
      if (commandTimeout > 0) {
        options.AddUnlessGiven("READ_TIMEOUT", commandTimeout);
        options.AddUnlessGiven("WRITE_TIMEOUT", commandTimeout);
      }
      break;
    case DriverFamily::kSqlite:
      options.AddUnlessGiven("Timeout", SqliteLockWait(std::min(connectionTimeout, ado::kMaxTimeoutSeconds),
                                                       std::min(commandTimeout, ado::kMaxTimeoutSeconds)));
      break;
    case DriverFamily::kOther:
      break;
  }
  return options.Text();
}

}  // namespace vardocket::odbc
