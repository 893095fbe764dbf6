// The registration half of a call: connect with the settings file's connection
// string, register or roll back the attachment, and turn the outcome into a
// message and the exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "attachment/attachment_request.h"
#include "attachment/register_attachment.h"
#include "database/com_error.h"

namespace vardocket {

// How a run ended. `messages` are the failure messages still to be shown, in
// order (none after a success), followed by `caughtError` through
// ReportComError when the run caught one; `auditError` is the failure for the
// audit log (driver/call_audit.h), empty after a success.
struct RegistrationRunEnd {
  int exitStatus = 0;
  RegistrationOutcome outcome = RegistrationOutcome::kFailed;
  std::vector<std::string> messages;
  std::optional<_com_error> caughtError;
  std::string auditError;
};

// The run up to its outcome: the detailed log is shown as the run goes, the
// failure messages are left for the caller to show once it has noted the
// outcome. The connection is closed and gone when it returns.
RegistrationRunEnd RunRegistrationToOutcome(const AttachmentRequest& request, int argc, const char* const* argv);

// Shows `end.messages` through ShowMessage, in order, then `end.caughtError`
// through ReportComError.
void ShowRunMessages(const RegistrationRunEnd& end);

// The documented entry, kept for callers: RunRegistrationToOutcome, then its
// messages. Returns 0 on success (including a file registered already) and
// -1 on every failure, each failure having been shown through ShowMessage.
// `argv` is only listed in the report of a data-access error.
int RunRegistration(const AttachmentRequest& request, int argc, const char* const* argv);

}  // namespace vardocket
