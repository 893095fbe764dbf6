// Which HRESULT a database failure raises. Callers know the data-access
// facility's codes (platform/error_codes.h) for the common kinds of failure;
// everything else is E_FAIL.
#pragma once

#include <string_view>

#include "database/com_error.h"

namespace vardocket::odbc {

// What a diagnostic says, as far as the mapping looks at it.
struct DiagnosticKey {
  std::string_view sqlState;  // such as "42S02"
  long nativeError = 0;       // the driver's own number (SQLite: its result code)
  std::string_view source;    // the reporting component, such as "SQLite"
  std::string_view body;      // the message text after its bracketed tags
};

HRESULT MapDiagnosticToHresult(const DiagnosticKey& key);

// What a failing diagnostic means for the statement that met it
// (DatabaseFailure); kOther for everything not listed.
DatabaseFailure ClassifyDiagnostic(const DiagnosticKey& key);

}  // namespace vardocket::odbc
