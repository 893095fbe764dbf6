// What one call of the tool does, decided from its arguments: the usage text
// for a wrong count, the connection test when the first argument contains
// "test", otherwise the registration run with the filled request.
#pragma once

#include <string>

#include "attachment/attachment_request.h"

namespace vardocket {

// The usage text, shown for a wrong number of arguments.
const std::string& UsageText();

// The invocation name followed by each argument as ` "argument"`, no line end.
std::string ComposeCommandLineEcho(int argc, const char* const* argv);

// True when any argument, lower-cased, equals "/rollback".
bool ScanForRollback(int argc, const char* const* argv);

// True when the first argument contains "test" (case matters).
bool IsConnectionTestCall(const char* firstArgument);

// The request from the argument positions; missing positions keep their defaults.
AttachmentRequest FillAttachmentRequest(int argc, const char* const* argv);

// The whole call after start-up; returns the exit status (0 or -1).
int RunCommandLine(int argc, const char* const* argv);

}  // namespace vardocket
