/*
 * Creates the settings' database object and opens it. MakeConfiguredDatabase sets the connection
 * string and the time limits. OpenConfiguredDatabase opens the database and records the errors on
 * failure. OpenDatabaseFromSettings chains the two and also turns a raised _com_error into a
 * failure.
 */
#include "configured_database/configured_database.h"

#include "configured_database/timeout_settings.h"
#include "platform/system_error.h"
#include "settings/connection_text.h"

namespace vardocket {

std::string OpenFailure::Report() const { return lastError + "\nGetLastError = " + std::to_string(systemError) + "\n"; }

std::unique_ptr<CADODatabase> MakeConfiguredDatabase(const std::string& connectionText) {
  auto database = std::make_unique<CADODatabase>();
  // The time limits are set here, before Open, since the component takes them only for the next
  // Open.
  database->SetConnectionString(ConnectionStringPart(connectionText));
  ApplyTimeoutSettings(*database);
  return database;
}

Result<Done, OpenFailure> OpenConfiguredDatabase(CADODatabase& database) {
  if (database.Open()) return Done{};
  // Read before anything else can change the system's error code.
  std::string lastError = database.GetLastErrorString();
  const int systemError = GetLastSystemError();
  return Failure{OpenFailure{std::move(lastError), systemError}};
}

Result<std::unique_ptr<CADODatabase>, OpenFailure> OpenDatabaseFromSettings(const std::string& connectionText) {
  std::unique_ptr<CADODatabase> database = MakeConfiguredDatabase(connectionText);
  try {
    if (const Result<Done, OpenFailure> opened = OpenConfiguredDatabase(*database); !opened) {
      return Failure{opened.Error()};
    }
  } catch (const _com_error& raised) {
    database->CaptureComError(raised);
    // The raised error is captured into the database first, so that GetLastErrorString reports it.
    // No system code is read on this path, hence 0.
    return Failure{OpenFailure{database->GetLastErrorString(), 0}};
  }
  return database;
}

}  // namespace vardocket
