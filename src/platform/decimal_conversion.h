// The standard decimal conversion used for arguments, entity codes, the
// import's number fields and the message-box switch: leading white space
// skipped, one optional sign, decimal digits up to the first other character;
// no digits give 0, and values beyond the signed 32-bit range give the nearer
// limit. It lives at the bottom of the layer map, as the settings, the
// statements, the command line and the import's records all read numbers so.
#pragma once

#include <cstdint>
#include <string_view>

namespace vardocket {

std::int32_t ConvertDecimal(std::string_view text);

}  // namespace vardocket
