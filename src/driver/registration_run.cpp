#include "driver/registration_run.h"

#include <memory>
#include <string>

#include "attachment/register_attachment.h"
#include "database/ado_database.h"
#include "driver/com_error_report.h"
#include "driver/timeout_settings.h"
#include "platform/system_error.h"
#include "settings/connection_text.h"
#include "settings/messages.h"

namespace vardocket {
namespace {

std::string ListArguments(int argc, const char* const* argv) {
  std::string list;
  for (int i = 0; i < argc; ++i) {
    list += '\n';
    list += argv[i];
  }
  list += '\n';
  return list;
}

}  // namespace

int RunRegistration(const AttachmentRequest& request, int argc, const char* const* argv) {
  const std::string connectionText = ReadConnectionText();
  LogDetailed("\nConnection String: " + connectionText + "\n");

  // Owned here so that every path, failures included, closes the connection
  // and leaves no half-open session on the server.
  auto database = std::make_unique<CADODatabase>();
  database->SetConnectionString(ConnectionStringPart(connectionText));
  ApplyTimeoutSettings(*database);
  try {
    if (!database->Open()) {
      const std::string lastError = database->GetLastErrorString();
      const int systemError = GetLastSystemError();
      ShowMessage(lastError + "\nGetLastError = " + std::to_string(systemError) + "\n");
      return -1;
    }
    LogDetailed("\nOpen ADO Connection OK\n");

    std::string statement;
    if (RegisterAttachment(*database, request, statement) != 1) {
      ShowMessage("Error in query, no records Affected from query:\n" + statement + "\n" +
                  database->GetLastErrorString() + "\n");
      return -1;
    }
    database->Close();
  } catch (const _com_error& error) {
    ShowMessage(ListArguments(argc, argv));
    ReportComError(error);
    return -1;
  }
  database.reset();
  return 0;
}

}  // namespace vardocket
