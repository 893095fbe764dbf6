// How a program that talks to the database ends. A driver call that the time
// limits gave up on (database/odbc/bounded_call_runner.h) may still be inside
// the driver on a thread of its own; the clean-up of a normal exit (exit
// handlers and destructors of static objects: the TLS library's, the drivers'
// and the driver manager's) would free what that call is still using, while
// it is using it. Such a program therefore writes out what it has buffered
// for its standard streams and ends at once, with the status it meant to end
// with, and the system reclaims the rest.
#pragma once

namespace vardocket {

// `status`, for main to return, when no driver call or cancel was left
// running; otherwise flushes the standard streams and ends the process with
// `status` at once, without exit handlers, so this does not return.
int EndProgram(int status);

}  // namespace vardocket
