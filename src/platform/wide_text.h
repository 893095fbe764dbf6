// Conversions between the process's narrow texts (in the ANSI code page, or
// UTF-8 where the program chose it: platform/text_code_page.h) and UTF-16,
// for system interfaces that take wide texts: on Windows the data access goes
// through ODBC's wide entry points with texts converted here, so the driver
// manager never guesses a code page. Only the Windows platform layer provides
// these; Linux hands narrow texts to ODBC as they are.
#pragma once

#include <string>
#include <string_view>

namespace vardocket {

// `text` in UTF-16. Bytes that are no character of the code page become what
// the system makes of them (a replacement character), never an error; callers
// whose texts must arrive unchanged check them first (IsWholeNarrowText).
std::u16string NarrowToWide(std::string_view text);

// `text` in the narrow code page; characters the ANSI code page lacks become
// the system's default character ('?').
std::string WideToNarrow(std::u16string_view text);

}  // namespace vardocket
