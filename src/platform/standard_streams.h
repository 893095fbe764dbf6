// The standard streams as the tool finds them: a caller may start it with one
// of them closed, or stop reading its output at any moment. Neither may end
// the process or change the outcome of a call; a message that cannot be
// written is lost, and the call goes on as if it had been shown.
#pragma once

#include <string_view>

namespace vardocket {

// Call first in main, before anything opens a file or a connection. A
// standard descriptor that the caller left closed is opened on the null
// device, so no file or database socket opened later takes its number and
// receives the tool's messages. Writing to a pipe whose reader has gone
// then fails with an error instead of ending the process.
void PrepareStandardStreams();

// Writes `text` to standard output in full and returns true, or returns false
// at the first failure. The system's last error code is the same afterwards
// as before, so a lost message never shows in a later "GetLastError =".
bool WriteStandardOutput(std::string_view text);

// True when standard error is connected to a terminal (a console window):
// the bulk import draws its progress bar only there unless asked otherwise.
bool StandardErrorIsTerminal();

// Makes standard input deliver its bytes unchanged, so that CR LF inside a
// quoted field of an imported file reaches the reader byte for byte. Returns
// false when the system refused; systems without a text mode have nothing to do.
bool SwitchStandardInputToBinary();

}  // namespace vardocket
