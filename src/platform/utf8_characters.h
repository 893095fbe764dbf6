// Where UTF-8 characters begin and end in a text of bytes. On Linux a text
// reaches the tool as the bytes it is, so whatever must be UTF-8 when shown
// or logged (the audit log's JSON, the import's report and messages) asks
// here which bytes form characters and which do not.
#pragma once

#include <cstddef>
#include <string_view>

namespace vardocket {

// Length (1 to 4) of the well-formed UTF-8 character that starts at
// text[offset], or 0 when the byte there starts none: stray or missing
// continuation bytes, overlong forms, UTF-16 surrogates and values beyond
// U+10FFFF are no characters (RFC 3629, table 3-7 of the Unicode standard),
// nor is a character that the text's end cuts short.
// REQUIRES: offset < text.size().
std::size_t Utf8CharacterLength(std::string_view text, std::size_t offset);

// True when `text` is well-formed UTF-8 from start to end.
bool IsUtf8(std::string_view text);

}  // namespace vardocket
