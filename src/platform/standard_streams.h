// What the bulk import needs to know about the process's standard streams:
// whether standard error is a terminal (the progress bar is drawn only there
// unless asked for), and standard input switched to binary, so that CR LF
// inside a quoted field reaches the reader byte for byte on every system.
#pragma once

namespace vardocket {

// True when standard error is connected to a terminal (a console window).
bool StandardErrorIsTerminal();

// Makes standard input deliver its bytes unchanged. Returns false when the
// system refused; there is nothing to do on systems without a text mode.
bool SwitchStandardInputToBinary();

}  // namespace vardocket
