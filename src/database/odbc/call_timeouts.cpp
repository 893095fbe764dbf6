#include "database/odbc/call_timeouts.h"

#include "platform/error_codes.h"

namespace vardocket::odbc {
namespace {

// How much earlier than its limit a driver's own timer may fire (timers round
// to their own ticks) and still count as the limit.
constexpr std::chrono::milliseconds kLimitTolerance{250};

// Said of a command that ran out of time: the server may have carried it out
// all the same (an INSERT may have stored its row) and only its answer came
// too late, or never.
constexpr char kOutcomeUnknown[] =
    "\nThe statement's outcome is unknown: the database may have carried it out all the same.";

}  // namespace

bool FailedByTimeLimit(const _com_error& error, CallEnd end, long seconds, std::chrono::steady_clock::duration elapsed) {
  // A driver that ends its own wait (its options are the first line) reports
  // a lost link or a busy database right at the limit, or a moment before it
  // by its own clock; a failure that late is the time-out.
  const bool atLimit = seconds > 0 && elapsed >= std::chrono::seconds(seconds) - kLimitTolerance;
  return end == CallEnd::kLate || atLimit || error.Error() == kTimeoutExpired;
}

_com_error AsTimeout(const _com_error& error, bool command, const std::string& source) {
  if (!error.Source() && !error.Description()) {
    if (!command) return _com_error(kTimeoutExpired);
    return _com_error(kTimeoutExpired, source, std::string(kOutcomeUnknown).substr(1));
  }
  return _com_error(kTimeoutExpired, error.Source().value_or(""),
                    error.Description().value_or("") + (command ? kOutcomeUnknown : ""));
}

_com_error AbandonedCallError(long seconds, const std::string& source, bool command) {
  return _com_error(kTimeoutExpired, source,
                    "Timeout expired: the driver did not answer within " + std::to_string(seconds) +
                        " s (SQLSTATE HYT00, native error 0)" + (command ? kOutcomeUnknown : ""));
}

_com_error NotSentAfterTimeout(const _com_error& timeout) {
  return _com_error(timeout.Error(), timeout.Source().value_or(""),
                    timeout.Description().value_or("") +
                        "\nNot sent: an earlier command on this connection timed out.");
}

}  // namespace vardocket::odbc
