/*
 * Adds a settings file to LiveTest: SetUp writes it once the database exists, and WriteSettings
 * can rewrite it later with another connection string or DetailedLog.
 */
#include "support/live_tool_test.h"

namespace vardocket::testing {

void LiveToolTest::SetUp() {
  LiveTest::SetUp();
  // A skipped or failed base SetUp leaves no database whose connection string could be written.
  if (SetUpStopped()) return;
  WriteSettings(database->ConnectionString(), initialDetailedLog);
}

void LiveToolTest::WriteSettings(const std::string& connectionString, const std::string& detailedLog) const {
  SettingsKeys keys = {{"ConnectionString", connectionString}, {"MsgBoxOnError", "0"}, {"DetailedLog", detailedLog}};
  keys.insert(keys.end(), moreSettings.begin(), moreSettings.end());
  tool.WriteGeneralSettings(keys);
}

}  // namespace vardocket::testing
