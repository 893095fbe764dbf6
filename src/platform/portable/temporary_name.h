// The end of a temporary file's name: an output file is written beside its
// target under the target's name with this appended, and put in place at the
// end. Six random characters make it differ from run to run, so two runs
// writing the same target never meet on one temporary file; the caller still
// creates it exclusively and tries again on a clash.
#pragma once

#include <string>

namespace vardocket {

// "." + six characters of [a-z0-9] + ".tmp".
std::string TemporaryFileSuffix();

}  // namespace vardocket
