// A LiveTest with the real tool in a folder of its own (tool_folder.h), its
// settings file naming the test's database from the start.
#pragma once

#include <string>
#include <utility>

#include "support/live_test.h"
#include "support/tool_folder.h"

namespace vardocket::testing {

class LiveToolTest : public LiveTest {
 protected:
  // `detailedLog`: the DetailedLog that SetUp's settings file holds.
  // `moreSettings`: keys that every settings file of the fixture ends with.
  explicit LiveToolTest(std::string detailedLog = "0", SettingsKeys moreSettings = {})
      : initialDetailedLog(std::move(detailedLog)), moreSettings(std::move(moreSettings)) {}

  void SetUp() override;

  // [General] ConnectionString, MsgBoxOnError=0 (a message is read from the
  // console), DetailedLog, then the fixture's further keys.
  void WriteSettings(const std::string& connectionString, const std::string& detailedLog = "0") const;

  ToolFolder tool;

 private:
  std::string initialDetailedLog;
  SettingsKeys moreSettings;
};

}  // namespace vardocket::testing
