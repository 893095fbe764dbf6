// The database the settings file names, reached the same way by both
// programs: the connection string read and decoded once, the time limits of
// [General] handed over, then opened.
#pragma once

#include <memory>
#include <string>

#include "database/ado_database.h"

namespace vardocket {

// A database object for `connectionText` (as ReadConnectionText gives it)
// with the settings file's time limits, not yet open.
std::unique_ptr<CADODatabase> MakeConfiguredDatabase(const std::string& connectionText);

// Opens `database`. When it does not open, `failure` gets its last error and
// the system's last error code as a failed connection is told:
// "<last error>\nGetLastError = <code>\n". A _com_error from Open goes up.
bool OpenConfiguredDatabase(CADODatabase& database, std::string& failure);

}  // namespace vardocket
