// Turning what ODBC reports into the _com_error that the component raises.
// Every ODBC call of the component goes through CheckReturn, which reads the
// handle's diagnostic records at once, before the caller frees or disconnects
// anything (freeing a handle discards its diagnostics).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/com_error.h"
#include "database/odbc/odbc_types.h"

namespace vardocket::odbc {

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO, false for SQL_NO_DATA.
// Any other return code raises the _com_error built from the diagnostics of
// `handle` (see MakeOdbcError). Failure is judged by the return code alone:
// drivers pair SQL_ERROR with warning states such as 01000.
bool CheckReturn(short returnCode, HandleKind kind, void* handle, std::string_view fallbackSource);

// Every diagnostic record of `handle`, in the driver's order.
std::vector<DiagnosticRecord> ReadDiagnostics(HandleKind kind, void* handle);

// The error for `records`. The first record that is not a warning (class 01)
// decides the HRESULT and the source; the description lists every record as
// its text followed by "(SQLSTATE xxxxx, native error n)", one per line.
// Without records the error carries no source and no description.
_com_error MakeOdbcError(const std::vector<DiagnosticRecord>& records, std::string_view fallbackSource);

// The component that reported `message`: the innermost of its leading
// bracketed tags ("[SQLite]no such table" gives "SQLite"). The driver
// manager's tags "[unixODBC][Driver Manager]" give "unixODBC Driver Manager".
// "" when the text has no tag.
std::string ReportingComponent(std::string_view message);

}  // namespace vardocket::odbc
