#include "platform/path_separators.h"

namespace vardocket {

std::string_view PathSeparators() { return "/"; }

}  // namespace vardocket
