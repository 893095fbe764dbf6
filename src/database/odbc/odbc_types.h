// The types that every part of the ODBC component shares: the kinds of handle
// it owns, their ODBC handle types, and one diagnostic record as a driver
// reports it. A leaf: it includes nothing of the project, so the handle
// owners, the diagnostics and the text calls can all build on it.
#pragma once

#include <string>

namespace vardocket::odbc {

enum class HandleKind { kEnvironment, kConnection, kStatement };

// The ODBC handle type (SQL_HANDLE_ENV, ...) of `kind`.
short SqlHandleType(HandleKind kind);

// An integer attribute value as SQLSetConnectAttr and SQLSetStmtAttr take it:
// in the place of the pointer.
void* AttributeValue(long value);

struct DiagnosticRecord {
  std::string sqlState;  // five characters, such as "42S02"
  long nativeError = 0;  // the driver's or server's own error number
  std::string message;   // the text as the driver gave it, tags included
};

}  // namespace vardocket::odbc
