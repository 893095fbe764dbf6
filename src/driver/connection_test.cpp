#include "driver/connection_test.h"

#include <memory>
#include <string>

#include "configured_database/com_error_report.h"
#include "configured_database/configured_database.h"
#include "configured_database/writes_refused.h"
#include "driver/call_audit.h"
#include "settings/connection_text.h"
#include "settings/messages.h"

namespace vardocket {

ConnectionTestEnd TestConnectionToOutcome() {
  const std::string connectionText = ReadConnectionText();
  std::unique_ptr<CADODatabase> database = MakeConfiguredDatabase(connectionText);
  ConnectionTestEnd end;
  try {
    const auto opened = OpenConfiguredDatabase(*database);
    end.connected = opened.Ok();
    end.message = end.connected ? "\nConnection OK:\n" : "\nConnection Faild:\n" + opened.Error().Report();
    // A database that opens and then refuses every change (a standby, a
    // read-only file) would pass the test and fail each registration.
    if (end.connected) {
      if (const auto writable = CheckWritesAreTaken(*database); !writable) end.message += writable.Error();
    }
    database->Close();
  } catch (const _com_error& error) {
    // The test must never end abnormally: an error that escapes the database
    // object is reported as a failed test.
    end.connected = false;
    end.message = "\nConnection Faild:\n" + FormatComErrorReport(error);
  }
  if (!end.connected) end.auditError = AuditErrorText(end.message, connectionText);
  return end;
}

void TestConnection() { ShowMessage(TestConnectionToOutcome().message); }

}  // namespace vardocket
