#include "driver/connection_test.h"

#include <memory>
#include <string>

#include "database/ado_database.h"
#include "driver/call_audit.h"
#include "driver/com_error_report.h"
#include "driver/timeout_settings.h"
#include "platform/system_error.h"
#include "settings/connection_text.h"
#include "settings/messages.h"

namespace vardocket {

ConnectionTestEnd TestConnectionToOutcome() {
  const std::string connectionText = ReadConnectionText();
  auto database = std::make_unique<CADODatabase>();
  database->SetConnectionString(ConnectionStringPart(connectionText));
  ApplyTimeoutSettings(*database);
  ConnectionTestEnd end;
  try {
    if (database->Open()) {
      end.connected = true;
      end.message = "\nConnection OK:\n";
    } else {
      const std::string lastError = database->GetLastErrorString();
      const int systemError = GetLastSystemError();
      end.message = "\nConnection Faild:\n" + lastError + "\nGetLastError = " +
                    std::to_string(systemError) + "\n";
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
