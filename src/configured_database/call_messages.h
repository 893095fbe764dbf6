// What a vardocket call shows when it fails, composed here once for both
// programs: the tool itself shows it, and the import reports it for each
// record that stands for such a call.
#pragma once

#include <span>
#include <string>

#include "database/com_error.h"

namespace vardocket {

// The call's arguments, each after a line end, and a line end at the end.
std::string ListCallArguments(std::span<const std::string> arguments);

// What the call shows when its statement affected no row: the statement,
// then the database's error text.
std::string ComposeNoRowsAffectedMessage(const std::string& statement, const std::string& failureText);

// What the call shows after `error` was raised during it: its arguments,
// then the error report.
std::string ComposeRaisedErrorMessage(std::span<const std::string> arguments, const _com_error& error);

}  // namespace vardocket
