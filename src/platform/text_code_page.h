// Which code page the process's narrow texts are in where the system takes
// wide (UTF-16) texts and every narrow text is converted on its way, as on
// Windows: the ANSI code page by default, as the system's own narrow
// interfaces use and as Vardocket.exe takes its arguments, or UTF-8 for a
// program whose input is UTF-8 whatever the system's settings (the bulk
// import, whose CSV file is the same on every system). The choice covers every
// conversion in the platform layer: the data access, paths, the settings
// file's values, the system's messages, the arguments.
//
// On Linux texts are the locale's bytes and go to the system and the drivers
// as they are; nothing here changes them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vardocket {

// Makes UTF-8 the code page of the process's narrow texts (Windows); call once
// at start-up, before any text is converted. Nothing on Linux.
void UseUtf8Texts();

// True when `text` is made of whole characters of the narrow code page, so
// that it reaches a wide interface character for character rather than with
// replacement characters. Always true on Linux, where no conversion happens.
bool IsWholeNarrowText(std::string_view text);

// `text`, in the ANSI code page as the system's narrow interfaces and older
// files give it, in the narrow code page. Unchanged on Linux and while the
// narrow code page is the ANSI one.
std::string AnsiToNarrow(std::string_view text);

// The program's arguments in the narrow code page: on Windows taken from the
// wide command line, so that characters beyond the ANSI code page survive; on
// Linux `argv` as it stands.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

// `text` in UTF-8, for records whose readers expect UTF-8 (the audit log): on
// Windows converted from the ANSI code page unless the narrow code page is
// UTF-8 already. On Linux, where texts are the bytes the caller gave, it is
// `text` unchanged; bytes that are no UTF-8 are left to the record's writer.
std::string NarrowToUtf8(std::string_view text);

// `text`, a path in the narrow code page, as a path that the C++ library's
// files take (on Windows the wide form, so no ANSI conversion is made).
std::filesystem::path PathFromNarrow(const std::string& text);

}  // namespace vardocket
