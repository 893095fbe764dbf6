// Where the settings file lies: beside the executable, with the executable's
// name and the extension ".ini" in place of the file name's last extension.
#pragma once

#include <string>

namespace vardocket {

// Makes `path` the settings file, whatever executable path is recorded
// (vardocket-import --settings FILE).
void UseSettingsFile(const std::string& path);

// Records the executable's full path; main calls it once at start-up, before
// any setting is read.
void RecordExecutablePath(const std::string& executablePath);

// The settings file's full path, worked out anew from the recorded path; an
// empty text when no path was recorded (the executable's path could not be
// found out), which every read takes for a missing file.
std::string GetSettingsPath();

}  // namespace vardocket
