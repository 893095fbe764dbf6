// Failure messages reach every end user, while the connection string may hold
// the database password (the encoded form exists to keep it from them), so the
// texts that show a connection string show it with its passwords masked.
#pragma once

#include <string>

namespace vardocket {

// `connectionString` with the value of every PWD or Password key (any case,
// blanks around the key allowed, braced values included) replaced by "****",
// whatever the string's shape: a key after ';' or '{' counts also inside a
// brace that never closes, and such a brace in a password value masks the
// rest of the string. Everything else stays as it was.
std::string MaskConnectionPasswords(const std::string& connectionString);

}  // namespace vardocket
