// What counts as a call that ran out of time, and the errors that say so. A
// call times out when the driver says so (HYT00), when it fails right at its
// limit (a driver that ends its own wait reports a lost link or a busy
// database then), or when the runner gives up waiting for it. A command's
// time-out adds that its outcome is unknown: the server may have carried it
// out after the limit.
#pragma once

#include <chrono>
#include <string>

#include "database/com_error.h"
#include "database/odbc/bounded_call_runner.h"

namespace vardocket::odbc {

// Whether a call that failed with `error`, ended as `end` says and took
// `elapsed`, ran out of its limit of `seconds` (0 = no limit).
bool FailedByTimeLimit(const _com_error& error, CallEnd end, long seconds, std::chrono::steady_clock::duration elapsed);

// The error of a call that ran out of time: the driver's own diagnostics when
// it gave some, under the time-out code; for a command, with the note that
// its outcome is unknown (`source` then names the driver where the error
// names nobody).
_com_error AsTimeout(const _com_error& error, bool command, const std::string& source);

// The error of a call that the driver did not give back in time.
_com_error AbandonedCallError(long seconds, const std::string& source, bool command);

// A command refused because an earlier one timed out.
_com_error NotSentAfterTimeout(const _com_error& timeout);

}  // namespace vardocket::odbc
