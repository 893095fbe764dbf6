// The time limits of a call, from [General] ConnectionTimeout (how long the
// connection may take to open) and CommandTimeout (how long each statement may
// take), in seconds, 0 = no limit, read when the database object is set up.
//
// The integer reader wraps modulo 2^32, so a value is taken as a signed 32-bit
// number: a negative one (a slip such as -1, which would otherwise mean some
// four billion seconds) gives the default, and one above
// ado::kMaxTimeoutSeconds (about 24.8 days) counts as that.
#pragma once

#include <cstdint>

#include "database/ado_database.h"

namespace vardocket {

// The limit in seconds that a value read by ReadSettingInt stands for.
long InterpretTimeoutSetting(std::uint32_t value, long defaultSeconds);

// Reads both keys and hands them to `database` for its next Open.
void ApplyTimeoutSettings(CADODatabase& database);

}  // namespace vardocket
