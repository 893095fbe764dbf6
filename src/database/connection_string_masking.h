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

// `text`, a message about a connection made with `connectionString`, with
// every password value of that string replaced by "****" wherever it occurs.
// Drivers echo parts of the string, such as the driver's name, which in a
// string of odd shape ("Driver={x;PWD=secret") runs on into the password.
std::string MaskEchoedPasswords(const std::string& text, const std::string& connectionString);

}  // namespace vardocket
