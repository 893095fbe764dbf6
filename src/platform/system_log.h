// The system's own log, where administrators collect the logs of a machine:
// syslog on Linux (ident "vardocket", facility user; on a systemd machine it
// lands in the journal), the Application event log under the source
// "Vardocket" on Windows.
#pragma once

#include <string_view>

namespace vardocket {

// Sends `message` (UTF-8, one line) as one entry: priority err (an error
// event) when `failure`, else info (an information event). Returns true when
// the system took it. Never waits for a busy log and never ends the process;
// leaves the system's last error code as it was.
//
// Linux: the entry goes to the datagram socket /dev/log. Tests listen on a
// socket of their own, named in the environment variable
// VARDOCKET_TEST_SYSLOG_SOCKET, which nothing but tests sets.
bool SendToSystemLog(std::string_view message, bool failure);

}  // namespace vardocket
