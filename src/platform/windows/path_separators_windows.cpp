#include "platform/path_separators.h"

namespace vardocket {

// The module file name uses '\'; the system accepts '/' as well.
std::string_view PathSeparators() { return "\\/"; }

}  // namespace vardocket
