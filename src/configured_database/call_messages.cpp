/*
 * Composes the texts a failed call shows: the argument list, the no-rows message with the
 * statement and the database's error, and the raised-error message joining the list and the
 * report.
 */
#include "configured_database/call_messages.h"

#include "configured_database/com_error_report.h"

namespace vardocket {

std::string ListCallArguments(std::span<const std::string> arguments) {
  std::string list;
  for (const std::string& argument : arguments) {
    // Each argument starts on its own line; with no arguments the list is a single line end.
    list += '\n';
    list += argument;
  }
  list += '\n';
  return list;
}

std::string ComposeNoRowsAffectedMessage(const std::string& statement, const std::string& failureText) {
  return "Error in query, no records Affected from query:\n" + statement + "\n" + failureText + "\n";
}

std::string ComposeRaisedErrorMessage(std::span<const std::string> arguments, const _com_error& error) {
  return ListCallArguments(arguments) + FormatComErrorReport(error);
}

}  // namespace vardocket
