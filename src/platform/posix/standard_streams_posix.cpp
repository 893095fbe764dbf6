#include "platform/standard_streams.h"

#include <unistd.h>

namespace vardocket {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// POSIX streams have no text mode: bytes always pass unchanged.
bool SwitchStandardInputToBinary() { return true; }

}  // namespace vardocket
