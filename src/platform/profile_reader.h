// Reads single values from an initialisation (INI) settings file, with the
// semantics of the classic profile reader that existing settings files rely on:
// case-insensitive section and key names, first match wins, quotes stripped,
// values cut at 4095 characters. The file is read afresh at every call.
//
// Only a regular file (or a link to one) of at most kMaxProfileFileSize bytes
// is read. Anything else at the path (a folder, a FIFO, a device, a larger
// file, an empty path) acts like a missing file, as the system's own profile
// reader treats what it cannot read: a strange settings path never crashes or
// blocks the tool, and nothing larger than the limit is ever held in memory.
//
// The path is a text in the process's narrow code page
// (platform/text_code_page.h). Values come as the file holds them: on Windows
// in the ANSI code page, as the system's reader gives them, whichever code
// page the process chose; the settings layer converts them.
#pragma once

#include <cstdint>
#include <string>

namespace vardocket {

// Sixteen mebibytes: a settings file with every key commented at length is a
// few kilobytes, but files grown by hand or by other programs' sections
// (long comment blocks, huge values of other keys) are still read whole; a
// device or a runaway file is not.
inline constexpr std::uint64_t kMaxProfileFileSize = 16 * 1024 * 1024;

// True when the reader would read the file at `path`: a regular file (or a
// link to one) within the size limit that can be opened for reading. Never
// blocks: nothing else at the path is opened, read or waited on. For a
// caller that must tell a settings file it cannot read from one without keys.
bool IsReadableProfileFile(const std::string& path);

// The value of `key` in `section`, or `defaultValue` when the file, the
// section or the key is missing. A key that is present with an empty value
// gives the empty text.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path);

// The value read as an integer (blanks, sign, decimal or 0x/0o/0b digits,
// wrapping modulo 2^32), or `defaultValue` when the key is missing or empty.
std::uint32_t ReadProfileInt(const std::string& section, const std::string& key,
                             std::int32_t defaultValue, const std::string& path);

}  // namespace vardocket
