// Every driver-manager function the ODBC component calls, in one table that
// the component reaches through Odbc(). The programs always use the driver
// manager's own functions. A test may put a table of its own in place
// (UseOdbcEntryPoints), to make any call fail on purpose; nothing in the
// programs calls it, so no setting or argument can reach it.
//
// For the component's sources (and that test) only: it brings the ODBC
// headers, which no other header shows.
#pragma once

#include <atomic>

#include "database/odbc/odbc_headers.h"

namespace vardocket::odbc {

// The text calls are the narrow entry points on Linux and the wide ones on
// Windows (see odbc_text_calls.h); every other member is the same on both.
struct EntryPoints {
  decltype(&::SQLAllocHandle) allocHandle;
  decltype(&::SQLFreeHandle) freeHandle;
  decltype(&::SQLFreeStmt) freeStmt;
  decltype(&::SQLSetEnvAttr) setEnvAttr;
  decltype(&::SQLSetConnectAttr) setConnectAttr;
  decltype(&::SQLGetConnectAttr) getConnectAttr;
  decltype(&::SQLSetStmtAttr) setStmtAttr;
  decltype(&::SQLDisconnect) disconnect;
  decltype(&::SQLBindParameter) bindParameter;
  decltype(&::SQLExecute) execute;
  decltype(&::SQLNumResultCols) numResultCols;
  decltype(&::SQLRowCount) rowCount;
  decltype(&::SQLFetch) fetch;
  decltype(&::SQLGetData) getData;
  decltype(&::SQLEndTran) endTran;
  decltype(&::SQLCancel) cancel;
#ifdef _WIN32
  decltype(&::SQLDriverConnectW) driverConnect;
  decltype(&::SQLGetInfoW) getInfo;
  decltype(&::SQLExecDirectW) execDirect;
  decltype(&::SQLPrepareW) prepare;
  decltype(&::SQLGetDiagRecW) getDiagRec;
#else
  decltype(&::SQLDriverConnect) driverConnect;
  decltype(&::SQLGetInfo) getInfo;
  decltype(&::SQLExecDirect) execDirect;
  decltype(&::SQLPrepare) prepare;
  decltype(&::SQLGetDiagRec) getDiagRec;
#endif
};

// The driver manager's own functions.
const EntryPoints& DriverManagerEntryPoints();

namespace detail {
extern std::atomic<const EntryPoints*> activeEntryPoints;
}  // namespace detail

// The table in use: one load and one indirect call per driver call.
inline const EntryPoints& Odbc() { return *detail::activeEntryPoints.load(std::memory_order_acquire); }

// Puts `table` in place of the driver manager's functions, or these back
// with nullptr. `table` must outlive its use; calls already running finish
// on the table they started with.
void UseOdbcEntryPoints(const EntryPoints* table);

}  // namespace vardocket::odbc
