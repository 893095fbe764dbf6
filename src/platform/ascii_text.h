// Small helpers for texts whose syntax is ASCII whatever the code page: keys
// and names of connection strings and settings files, SQL keywords, driver
// and database names. Bytes outside ASCII are compared as they are, so the
// results do not depend on the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vardocket {

// A space or a tab.
bool IsBlank(char c);

// A space, tab, line feed, vertical tab, form feed or carriage return: the
// white space of the C library's conversions.
bool IsAsciiWhiteSpace(char c);

// `text` without the blanks at its start and its end.
std::string_view TrimBlanks(std::string_view text);

// `text` without the white space at its start and its end.
std::string_view TrimAsciiWhiteSpace(std::string_view text);

// True when `a` and `b` are equal but for the case of ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when `text` starts with `prefix`, the case of ASCII letters ignored.
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// Steps `pos` past the sign ('+' or '-') of a number in `text`, if one
// stands there; true when it was '-'.
bool SkipSign(std::string_view text, std::size_t& pos);

// `text` with its ASCII letters lower-cased.
std::string LowerAscii(std::string_view text);

}  // namespace vardocket
