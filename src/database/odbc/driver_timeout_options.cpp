#include "database/odbc/driver_timeout_options.h"

#include <algorithm>
#include <climits>

#include "database/connection_string_pairs.h"
#include "database/database_products.h"

namespace vardocket::odbc {
namespace {

// A lock wait in milliseconds. The driver (SQLite's) waits once while connecting
// and twice for a statement that meets the lock, so the wait is the
// connection's limit or half the command's, whichever is shorter; 0 (no
// limit) becomes the longest wait the driver knows, as 0 itself would mean
// not waiting at all.
long LockWait(long connectionTimeout, long commandTimeout) {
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

std::string WithDriverTimeoutOptions(const std::string& connectionString, long connectionTimeout,
                                     long commandTimeout) {
  OptionAppender options(connectionString);
  const DriverTimeoutKeys& keys =
      DatabaseProductOfDriverKeyword(FindConnectionStringValue(connectionString, "DRIVER").value_or("")).driverTimeouts;
  if (!keys.connection.empty() && connectionTimeout > 0) options.AddUnlessGiven(keys.connection, connectionTimeout);
  for (const std::string_view key : keys.commandKeys) {
    if (!key.empty() && commandTimeout > 0) options.AddUnlessGiven(key, commandTimeout);
  }
  if (!keys.lockWait.empty()) {
    options.AddUnlessGiven(keys.lockWait, LockWait(std::min(connectionTimeout, ado::kMaxTimeoutSeconds),
                                                  std::min(commandTimeout, ado::kMaxTimeoutSeconds)));
  }
  return options.Text();
}

}  // namespace vardocket::odbc
