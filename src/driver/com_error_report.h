// How a data-access error is told to a person.
#pragma once

#include <string>

#include "database/com_error.h"

namespace vardocket {

// "CADODataBase Error:\n Code: ..." with the code, its meaning, source and
// description ("(null)" for what the error does not carry).
std::string FormatComErrorReport(const _com_error& error);

// Shows FormatComErrorReport(error).
void ReportComError(const _com_error& error);

}  // namespace vardocket
