// The connection string as the ODBC connection hands it to the driver, and
// what the connection's errors may show of it: the reporting component's name
// before the driver has said who it is, and never a password.
#pragma once

#include <string>

#include "database/com_error.h"

namespace vardocket::odbc {

// Names the reporting component when neither the diagnostic nor the
// connection string tells which driver spoke.
inline constexpr char kGenericSource[] = "ODBC";

// The string handed to SQLDriverConnect: `connectionString` with `userId` and
// `password` appended when given (they take precedence over the string's own,
// as later keys do), then the driver's own time-out options for the limits
// given (seconds, 0 = no limit).
std::string ConnectionTextFor(const std::string& connectionString, const std::string& userId,
                              const std::string& password, long connectionTimeout, long commandTimeout);

// The component to name before connecting: the string's DRIVER, else its DSN,
// else kGenericSource, with every password value of `connectionText` masked
// (the DRIVER value of a string of odd shape may run on into a password).
std::string SourceBeforeConnecting(const std::string& connectionString, const std::string& connectionText);

// `error` with every password value of `connectionText` masked where its
// texts repeat one (a driver's message may quote the string it was given).
_com_error WithPasswordsMasked(const _com_error& error, const std::string& connectionText);

}  // namespace vardocket::odbc
