// How a data-access error is told to a person, by either program.
#pragma once

#include <string>

#include "database/com_error.h"

namespace vardocket {

// "CADODataBase Error:\n Code: ..." with the code, its meaning, source and
// description ("(null)" for what the error does not carry).
std::string FormatComErrorReport(const _com_error& error);

}  // namespace vardocket
