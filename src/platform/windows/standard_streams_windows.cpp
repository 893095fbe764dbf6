#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace vardocket {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// In text mode the C run time turns CR LF into LF and stops at a Ctrl-Z byte,
// which would change quoted fields and cut the input short.
bool SwitchStandardInputToBinary() { return _setmode(_fileno(stdin), _O_BINARY) != -1; }

}  // namespace vardocket
