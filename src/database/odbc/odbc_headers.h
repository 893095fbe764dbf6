// The system's ODBC headers, for the ODBC component's sources. Windows' headers
// build on the types of <windows.h>, which must come first there (without its
// min and max macros, which would break std::min and std::max); unixODBC's
// headers stand alone.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
