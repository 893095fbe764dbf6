#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

namespace vardocket {

// A standard handle that the caller did not give is no number that a file or
// socket could take over, and a write to a pipe whose reader has gone fails
// with an error; nothing needs preparing.
void PrepareStandardStreams() {}

bool WriteStandardOutput(std::string_view text) {
  const DWORD savedError = GetLastError();
  const int savedErrno = errno;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  // A failed write leaves the stream's error flag set; the next message tries afresh.
  std::clearerr(stdout);
  errno = savedErrno;
  SetLastError(savedError);
  return written;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// In text mode the C run time turns CR LF into LF and stops at a Ctrl-Z byte,
// which would change quoted fields and cut the input short.
bool SwitchStandardInputToBinary() { return _setmode(_fileno(stdin), _O_BINARY) != -1; }

}  // namespace vardocket
