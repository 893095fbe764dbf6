/*
 * Holds the driver manager's table of functions and the atomic pointer through which Odbc()
 * reaches whichever table is in place; UseOdbcEntryPoints swaps that pointer.
 */
#include "database/odbc/odbc_entry_points.h"

namespace vardocket::odbc {

namespace {

// Aggregate initialization is positional, so this order must match the member order of
// EntryPoints.
constexpr EntryPoints kDriverManager{
    &::SQLAllocHandle, &::SQLFreeHandle,   &::SQLFreeStmt,      &::SQLSetEnvAttr,   &::SQLSetConnectAttr,
    &::SQLGetConnectAttr, &::SQLSetStmtAttr, &::SQLDisconnect,  &::SQLBindParameter, &::SQLExecute,
    &::SQLNumResultCols, &::SQLRowCount,   &::SQLFetch,         &::SQLGetData,      &::SQLEndTran,
    &::SQLCancel,
#ifdef _WIN32
    &::SQLDriverConnectW, &::SQLGetInfoW,  &::SQLExecDirectW,   &::SQLPrepareW,     &::SQLGetDiagRecW,
#else
    &::SQLDriverConnect, &::SQLGetInfo,    &::SQLExecDirect,    &::SQLPrepare,      &::SQLGetDiagRec,
#endif
};

}  // namespace

const EntryPoints& DriverManagerEntryPoints() { return kDriverManager; }

namespace detail {
// Set before any code runs, so that no static initializer can see it empty.
constinit std::atomic<const EntryPoints*> activeEntryPoints{&kDriverManager};
}  // namespace detail

void UseOdbcEntryPoints(const EntryPoints* table) {
  // Null restores the driver manager's table, so the pointer is never null. The release store
  // pairs with the acquire load in Odbc().
  detail::activeEntryPoints.store(table != nullptr ? table : &DriverManagerEntryPoints(), std::memory_order_release);
}

}  // namespace vardocket::odbc
