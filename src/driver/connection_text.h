// The connection string in use: the settings file's ConnectionString, decoded
// when it is stored encoded, and cut at a character of value 0 should the
// decoded text hold one.
#pragma once

#include <string>

namespace vardocket {

std::string ReadConnectionText();

}  // namespace vardocket
