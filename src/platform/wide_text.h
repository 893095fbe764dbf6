// Conversions between narrow texts in the system's ANSI code page and UTF-16,
// for system interfaces that take wide texts: on Windows the data access goes
// through ODBC's wide entry points with texts converted here, so the driver
// manager never guesses a code page. Only the Windows platform layer provides
// these; Linux hands narrow texts to ODBC as they are.
#pragma once

#include <string>
#include <string_view>

namespace vardocket {

// `text` in UTF-16. Bytes that are no character of the code page become what
// the system makes of them (a replacement character), never an error.
std::u16string AnsiToWide(std::string_view text);

// `text` in the ANSI code page; characters the code page lacks become the
// system's default character ('?').
std::string WideToAnsi(std::u16string_view text);

}  // namespace vardocket
