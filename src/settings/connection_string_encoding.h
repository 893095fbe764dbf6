// The inverse of DecodeConnectionString, for administrators who store the
// connection string in encoded form.
#pragma once

#include <string>

namespace vardocket {

// "QXENC" followed by the encoded body; DecodeConnectionString gives back
// `plain` exactly, for any bytes, value 0 included.
std::string EncodeConnectionString(const std::string& plain);

}  // namespace vardocket
