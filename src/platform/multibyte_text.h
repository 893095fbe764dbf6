// Text handling in the locale's multibyte character set, which plays the part
// of the system code page. Texts are stepped through a character at a time, so
// the trailing byte of a multibyte character is never taken for a character of
// its own. Bytes that do not form a valid character count as one character each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vardocket {

// Sets the process locale from the environment; call once at start-up.
void InitializeTextLocale();

// Length in bytes of the character that starts at `offset` (at least 1 while
// offset < text.size(), 0 at the end).
std::size_t CharacterLength(std::string_view text, std::size_t offset);

// `text` with every character lower-cased.
std::string LowerCaseText(std::string_view text);

// True when `needle` occurs in `haystack` starting at a character boundary.
// Case matters. An empty needle is always found.
bool ContainsText(std::string_view haystack, std::string_view needle);

// Offset of the last occurrence of the single-byte character `c` that stands
// as a character of its own, or std::string_view::npos.
std::size_t FindLastCharacter(std::string_view text, char c);

// `text` without its leading white space (space, tab, line feed, vertical
// tab, form feed, carriage return).
std::string_view TrimLeadingWhiteSpace(std::string_view text);

}  // namespace vardocket
