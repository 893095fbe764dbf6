// The ODBC calls that carry texts, each taking and giving narrow texts in the
// process's code page. Which entry points they use depends on the platform:
// - Linux (unixODBC): the narrow (A) ones, through which every driver stores
//   and returns the bytes exactly as given, in any locale; the wide ones fail
//   in the C locale, and a driver without wide functions of its own (SQLite3)
//   corrupts characters outside the BMP through them.
// - Windows: the wide (W) ones, the texts converted from and to the ANSI code
//   page by the platform layer, so the driver gets UTF-16 whatever code page
//   the driver manager would otherwise assume.
// Everything else about the component is the same on both.
#pragma once

#include <string>

#include "database/odbc/odbc_diagnostics.h"

namespace vardocket::odbc {

// SQLDriverConnect without a window and without a prompt.
short DriverConnectText(void* connection, const std::string& connectionString);

// SQLGetInfo of a text item; `value` is set on success.
short GetInfoText(void* connection, unsigned short infoType, std::string& value);

// SQLExecDirect of `text`, which holds at most INT_MAX bytes.
short ExecDirectText(void* statement, const std::string& text);

// Diagnostic record `number` (from 1) of `handle`, whose ODBC handle type is
// `handleType`; false when there is no such record.
bool GetDiagnosticRecord(short handleType, void* handle, short number, DiagnosticRecord& record);

}  // namespace vardocket::odbc
