/*
 * Checks how the audit log path comes from the settings. ResolveLogFilePath puts a relative
 * LogFile in the settings file's folder and keeps absolute and empty values as they are.
 * ReadLogFilePath and ReadSystemLogSetting read the General section of the settings file that lies
 * beside the executable path recorded with RecordExecutablePath.
 */
#include "settings/audit_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/settings_path.h"
#include "support/temp_folder.h"

namespace vardocket {
namespace {

using testing::TempFolder;

TEST(ResolveLogFilePath, RelativePathsLieBesideTheSettingsFile) {
  // "../" is kept as written, not collapsed. Only the settings path up to its last slash is put in
  // front, so a dot in a folder name such as /my.tools changes nothing.
  const struct {
    std::string settingsPath;
    std::string logFile;
    std::string expected;
  } cases[] = {
      {"/opt/vardocket/bin/vardocket.ini", "", ""},
      {"/opt/vardocket/bin/vardocket.ini", "audit.log", "/opt/vardocket/bin/audit.log"},
      {"/opt/vardocket/bin/vardocket.ini", "logs/audit.log", "/opt/vardocket/bin/logs/audit.log"},
      {"/opt/vardocket/bin/vardocket.ini", "../log/audit.log", "/opt/vardocket/bin/../log/audit.log"},
      {"/opt/vardocket/bin/vardocket.ini", "/var/log/vardocket/vardocket.log", "/var/log/vardocket/vardocket.log"},
      {"/my.tools/vardocket.ini", "a.log", "/my.tools/a.log"},
      // --settings with a bare file name: the working folder.
      {"settings.ini", "audit.log", "audit.log"},
      {"conf/settings.ini", "audit.log", "conf/audit.log"},
      // No settings file known: no folder to put in front.
      {"", "audit.log", "audit.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveLogFilePath(c.settingsPath, c.logFile), c.expected)
        << "settings " << c.settingsPath << ", LogFile " << c.logFile;
  }
}

TEST(ReadLogFilePath, ReadsTheGeneralKeyAndResolvesIt) {
  TempFolder folder;
  // Recording the executable inside the temp folder makes the vardocket.ini written there the file
  // that is read.
  RecordExecutablePath((folder.Path() / "vardocket").string());
  const std::string beside = (folder.Path() / "audit.log").string();
  // Key names match regardless of case, and spaces and quotes around the value are dropped. Any
  // nonzero SystemLog counts as on, and a LogFile under another section is ignored.
  const struct {
    std::string settings;
    std::string expectedPath;
    bool expectedSystemLog;
  } cases[] = {
      {"[General]\nLogFile=audit.log\n", beside, false},
      {"[General]\n  logfile =  \"audit.log\"  \nSystemLog=1\n", beside, true},
      {"[General]\nLogFile=\nSystemLog=0\n", "", false},
      {"[General]\nSystemLog=2\n", "", true},
      {"[Other]\nLogFile=audit.log\n[General]\n", "", false},
      {"[General]\nLogFile=/var/log/vardocket/vardocket.log\n", "/var/log/vardocket/vardocket.log", false},
  };
  for (const auto& c : cases) {
    folder.WriteFile("vardocket.ini", c.settings);
    EXPECT_EQ(ReadLogFilePath(), c.expectedPath) << c.settings;
    EXPECT_EQ(ReadSystemLogSetting(), c.expectedSystemLog) << c.settings;
  }
  // Clears the recorded path so later tests do not look in this folder, which is gone once the
  // test ends.
  RecordExecutablePath("");
}

}  // namespace
}  // namespace vardocket
