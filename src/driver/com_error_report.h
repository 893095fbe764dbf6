// How the registration run shows a data-access error that reached it.
#pragma once

#include "configured_database/com_error_report.h"
#include "database/com_error.h"

namespace vardocket {

// Shows FormatComErrorReport(error): the registration run's report of a
// caught error (ShowRunMessages).
void ReportComError(const _com_error& error);

}  // namespace vardocket
