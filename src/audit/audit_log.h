// The audit log: one JSON line per call of vardocket and per run of
// vardocket-import, appended to the file that [General] LogFile names and,
// with [General] SystemLog=1, sent to the system's log as well, so that an
// administrator can later tell what each call did. Writing the line never
// changes the call: a log that cannot be opened or written loses the line,
// and the call's outcome, messages and exit status stay as they were.
// Callers never put a connection string or a password into a line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "audit/json_line.h"
#include "platform/local_time.h"

namespace vardocket {

// A line opened with the members every line has: "time" (now, local time
// with its offset from UTC), "pid" and "program".
JsonLine BeginAuditLine(std::string_view program);

// ISO 8601 with milliseconds and the offset: "2024-05-02T14:03:22.517+02:00".
std::string FormatAuditTime(const LocalTimeParts& time);

// Whole milliseconds of `elapsed`, for the "ms" member.
std::int64_t ElapsedMilliseconds(std::chrono::steady_clock::duration elapsed);

// When the settings name a destination (LogFile, SystemLog), composes the
// line (BeginAuditLine(program), then `addMembers`), appends it and a line
// end with one write to the LogFile, when one is set, and sends it to the
// system's log when SystemLog is nonzero, as an error when `failure`. With no
// destination nothing is composed. Returns when done or given up; nothing
// reaches the caller.
void AppendAuditLine(std::string_view program, bool failure, const std::function<void(JsonLine&)>& addMembers);

}  // namespace vardocket
