// What the connection was told of its time limits before it opened, for a
// call that opens the configured database: the tests of the shared layer and
// of each program that hands the settings over.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_component.h"
#include "support/tool_settings.h"

namespace vardocket::testing {

inline std::vector<std::string> TimeLimitsPutBeforeOpen(const std::string& keys, const std::function<void()>& call) {
  ScopedToolSettings settings("[General]\nConnectionString=DSN=erp\n" + keys);
  FakeComponent fake;
  fake.Script().recordsAffected = 1;
  CaptureShownText(call);
  std::vector<std::string> calls = fake.CallsWithoutStateReads();
  const auto open = std::find(calls.begin(), calls.end(), "Connection.Open(DSN=erp)");
  EXPECT_NE(open, calls.end()) << keys;
  return {calls.begin(), open};
}

}  // namespace vardocket::testing
