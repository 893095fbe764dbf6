// The database the settings file names, reached the same way by both
// programs: the connection string read and decoded once, the time limits of
// [General] handed over, then opened.
#pragma once

#include <memory>
#include <string>

#include "database/ado_database.h"
#include "database/result.h"

namespace vardocket {

// Why a configured database did not open: its last error, and the system's
// last error code read right after it.
struct OpenFailure {
  std::string lastError;
  int systemError = 0;
  // As a failed connection is told: "<last error>\nGetLastError = <code>\n".
  std::string Report() const;
};

// A database object for `connectionText` (as ReadConnectionText gives it)
// with the settings file's time limits, not yet open.
std::unique_ptr<CADODatabase> MakeConfiguredDatabase(const std::string& connectionText);

// Opens `database`. A _com_error from Open goes up.
Result<Done, OpenFailure> OpenConfiguredDatabase(CADODatabase& database);

// A database object for `connectionText`, opened; a _com_error raised while
// opening it is a failure like any other, told by its report.
Result<std::unique_ptr<CADODatabase>, OpenFailure> OpenDatabaseFromSettings(const std::string& connectionText);

}  // namespace vardocket
