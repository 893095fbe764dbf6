// Errors of an object asked for something its state does not allow, with the
// codes and texts that callers of the data-access component know for them.
// The source names the object ("Connection" or "Recordset").
#pragma once

#include <string>

#include "database/com_error.h"

namespace vardocket::odbc {

_com_error ObjectClosedError(const std::string& object);
_com_error ObjectOpenError(const std::string& object);
// A recordset asked to run on a connection that is closed or not one of ours.
_com_error InvalidConnectionError(const std::string& object);
_com_error NoCurrentRecordError(const std::string& object);
// A field asked for by a number the result does not have.
_com_error ItemNotFoundError(const std::string& object);

}  // namespace vardocket::odbc
