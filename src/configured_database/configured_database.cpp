#include "configured_database/configured_database.h"

#include "configured_database/timeout_settings.h"
#include "platform/system_error.h"
#include "settings/connection_text.h"

namespace vardocket {

std::unique_ptr<CADODatabase> MakeConfiguredDatabase(const std::string& connectionText) {
  auto database = std::make_unique<CADODatabase>();
  database->SetConnectionString(ConnectionStringPart(connectionText));
  ApplyTimeoutSettings(*database);
  return database;
}

bool OpenConfiguredDatabase(CADODatabase& database, std::string& failure) {
  if (database.Open()) return true;
  // Read before anything else can change the system's error code.
  const std::string lastError = database.GetLastErrorString();
  const int systemError = GetLastSystemError();
  failure = lastError + "\nGetLastError = " + std::to_string(systemError) + "\n";
  return false;
}

}  // namespace vardocket
