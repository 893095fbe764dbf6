// The settings of the audit log ([General] LogFile and SystemLog): where each
// call leaves its line for an administrator to read later.
#pragma once

#include <string>

namespace vardocket {

// The audit log's path: [General] LogFile as read, a relative path taken
// from the settings file's folder; empty (no log) when the key is missing or
// empty.
std::string ReadLogFilePath();

// `logFile` (a LogFile value) as a path: unchanged when it is empty or starts
// at the root, otherwise put behind the folder of `settingsPath`.
std::string ResolveLogFilePath(const std::string& settingsPath, const std::string& logFile);

// [General] SystemLog: nonzero sends each line to the system's log as well.
bool ReadSystemLogSetting();

}  // namespace vardocket
