#include "driver/connection_test.h"

#include <memory>
#include <string>

#include "database/ado_database.h"
#include "driver/com_error_report.h"
#include "driver/timeout_settings.h"
#include "platform/system_error.h"
#include "settings/connection_text.h"
#include "settings/messages.h"

namespace vardocket {

void TestConnection() {
  auto database = std::make_unique<CADODatabase>();
  database->SetConnectionString(ConnectionStringPart(ReadConnectionText()));
  ApplyTimeoutSettings(*database);
  std::string message;
  try {
    if (database->Open()) {
      message = "\nConnection OK:\n";
    } else {
      const std::string lastError = database->GetLastErrorString();
      const int systemError = GetLastSystemError();
      message = "\nConnection Faild:\n" + lastError + "\nGetLastError = " +
                std::to_string(systemError) + "\n";
    }
    database->Close();
  } catch (const _com_error& error) {
    // The test must never end abnormally: an error that escapes the database
    // object is reported as a failed test.
    message = "\nConnection Faild:\n" + FormatComErrorReport(error);
  }
  ShowMessage(message);
}

}  // namespace vardocket
