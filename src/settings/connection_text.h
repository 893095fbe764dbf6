// The connection string in use: the settings file's ConnectionString, decoded
// when it is stored encoded. A decoded text may hold a character of value 0;
// the detailed log shows the whole text, while the connection gets only the
// characters before it, as a C string would carry them.
#pragma once

#include <string>

namespace vardocket {

// The decoded value, whole.
std::string ReadConnectionText();

// What of `connectionText` reaches the database: the characters before the
// first character of value 0, or all of it when it holds none.
std::string ConnectionStringPart(const std::string& connectionText);

}  // namespace vardocket
