// The report and the messages of vardocket-import are UTF-8 whatever the
// file's bytes: on Linux a field reaches the database as the bytes it is, so
// a record's message may quote bytes that are no UTF-8 character. Those are
// written as escapes when shown, never changed where they are stored.
#pragma once

#include <string>
#include <string_view>

namespace vardocket {

// `text` with every byte that is not part of a well-formed UTF-8 character
// written as \xHH (two upper-case hexadecimal digits): "caf\xE9.pdf". Text
// that is UTF-8 comes back unchanged, backslashes included.
std::string EscapeNonUtf8(std::string_view text);

}  // namespace vardocket
