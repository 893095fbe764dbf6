// The time limits of a call, from [General] ConnectionTimeout (how long the
// connection may take to open) and CommandTimeout (how long each statement may
// take), in seconds, 0 = no limit, read when the database object is set up.
//
// These two keys have a reader of their own rather than the integer reader,
// whose wrap modulo 2^32 would turn 4294967296 into 0 (no limit) and
// 4294967297 into one second, and whose "no digits give 0" would turn a slip
// such as "abc" into no limit. The value is read as the integer reader reads
// it (blanks, one sign, decimal digits or a 0x/0o/0b prefix, up to the first
// other character), but:
// - a value without digits, like an empty or missing one, gives the default;
// - a negative one (a slip such as -1) gives the default;
// - one above ado::kMaxTimeoutSeconds (about 24.8 days), however large,
//   counts as that.
#pragma once

#include <string_view>

#include "database/ado_database.h"

namespace vardocket {

// The limit in seconds that `value`, as the settings file gives it, stands
// for; `defaultSeconds` for a value that sets none.
long InterpretTimeoutSetting(std::string_view value, long defaultSeconds);

// Reads both keys and hands them to `database` for its next Open.
void ApplyTimeoutSettings(CADODatabase& database);

}  // namespace vardocket
