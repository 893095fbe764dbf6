// The registration half of a call: connect with the settings file's connection
// string, register or roll back the attachment, and turn the outcome into a
// message and the exit status.
#pragma once

#include "attachment/attachment_request.h"

namespace vardocket {

// Returns 0 on success (including a file registered already) and -1 on every
// failure, each failure having been shown through ShowMessage. `argv` is only
// listed in the report of a data-access error.
int RunRegistration(const AttachmentRequest& request, int argc, const char* const* argv);

}  // namespace vardocket
