#include "driver/registration_run.h"

#include <memory>
#include <string>
#include <vector>

#include "attachment/registration_recovery.h"
#include "configured_database/call_messages.h"
#include "configured_database/com_error_report.h"
#include "configured_database/configured_database.h"
#include "driver/call_audit.h"
#include "driver/com_error_report.h"
#include "settings/connection_text.h"
#include "settings/messages.h"

namespace vardocket {
namespace {

std::vector<std::string> Arguments(int argc, const char* const* argv) { return {argv, argv + argc}; }

// A failed run whose one message `message` says what failed.
RegistrationRunEnd Failed(const std::string& message, const std::string& connectionText,
                          RegistrationOutcome outcome = RegistrationOutcome::kFailed) {
  RegistrationRunEnd end;
  end.exitStatus = -1;
  end.outcome = outcome;
  end.auditError = AuditErrorText(message, connectionText);
  end.messages = {message};
  return end;
}

// A run that caught `error`: the arguments are listed first, then the error
// is reported, and the report is what failed.
RegistrationRunEnd CaughtError(const _com_error& error, int argc, const char* const* argv,
                               const std::string& connectionText) {
  RegistrationRunEnd end;
  end.exitStatus = -1;
  end.auditError = AuditErrorText(FormatComErrorReport(error), connectionText);
  end.messages = {ListCallArguments(Arguments(argc, argv))};
  end.caughtError = error;
  return end;
}

}  // namespace

RegistrationRunEnd RunRegistrationToOutcome(const AttachmentRequest& request, int argc, const char* const* argv) {
  const std::string connectionText = ReadConnectionText();
  LogDetailed("\nConnection String: " + connectionText + "\n");

  // Owned here so that every path, failures included, closes the connection
  // and leaves no half-open session on the server.
  std::unique_ptr<CADODatabase> database = MakeConfiguredDatabase(connectionText);
  RegistrationRunEnd end;
  try {
    if (const auto opened = OpenConfiguredDatabase(*database); !opened) {
      return Failed(opened.Error().Report(), connectionText);
    }
    LogDetailed("\nOpen ADO Connection OK\n");

    const RegistrationResult result = ApplyRegistrationRuleToKnownOutcome(*database, request, NoteInDetailedLog);
    if (result.count != 1) {
      return Failed(ComposeNoRowsAffectedMessage(result.statement, result.failureText), connectionText,
                    result.outcome);
    }
    end.outcome = result.outcome;
  } catch (const _com_error& error) {
    return CaughtError(error, argc, argv, connectionText);
  }
  // Each statement was committed as it ran: a session that fails to end
  // changes nothing in the table, so the outcome stands.
  try {
    database->Close();
  } catch (const _com_error&) {
  }
  database.reset();
  return end;
}

void ShowRunMessages(const RegistrationRunEnd& end) {
  for (const std::string& message : end.messages) ShowMessage(message);
  if (end.caughtError) ReportComError(*end.caughtError);
}

int RunRegistration(const AttachmentRequest& request, int argc, const char* const* argv) {
  const RegistrationRunEnd end = RunRegistrationToOutcome(request, argc, argv);
  ShowRunMessages(end);
  return end.exitStatus;
}

}  // namespace vardocket
