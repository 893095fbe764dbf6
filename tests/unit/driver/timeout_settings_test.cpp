// The time limits as the settings file gives them: what each value read by the
// integer reader stands for, and that the registration run and the connection
// test hand both limits to the connection before it opens.
#include "driver/timeout_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "driver/connection_test.h"
#include "driver/registration_run.h"
#include "support/fake_component.h"
#include "support/tool_settings.h"

namespace vardocket {
namespace {

using ::testing::ElementsAre;
using testing::CaptureShownText;
using testing::FakeComponent;
using testing::ScopedToolSettings;

TEST(InterpretTimeoutSetting, NegativeGivesTheDefaultAndHugeIsCapped) {
  struct Case {
    std::uint32_t read;
    long expected;
  };
  const Case cases[] = {
      {0, 0},                    // no limit
      {2, 2},
      {30, 30},
      {2147483, 2147483},        // the longest limit every driver can take
      {2147484, 2147483},        // capped
      {0x7FFFFFFFu, 2147483},    // capped
      {0xFFFFFFFFu, 15},         // "-1": the default, not four billion seconds
      {0x80000000u, 15},         // the most negative value
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InterpretTimeoutSetting(c.read, 15), c.expected) << "value read: " << c.read;
  }
}

struct SettingsCase {
  std::string keys;
  std::string connectionTimeout;
  std::string commandTimeout;
};

// What the connection was told before it opened, for a call that runs `call`.
std::vector<std::string> TimeLimitsPutBeforeOpen(const std::string& keys, const std::function<void()>& call) {
  ScopedToolSettings settings("[General]\nConnectionString=DSN=erp\n" + keys);
  FakeComponent fake;
  fake.Script().recordsAffected = 1;
  CaptureShownText(call);
  std::vector<std::string> calls = fake.CallsWithoutStateReads();
  const auto open = std::find(calls.begin(), calls.end(), "Connection.Open(DSN=erp)");
  EXPECT_NE(open, calls.end()) << keys;
  return {calls.begin(), open};
}

TEST(ApplyTimeoutSettings, TheRunAndTheTestHandTheSettingsFileLimitsToTheConnection) {
  const SettingsCase cases[] = {
      {"", "15", "30"},
      {"ConnectionTimeout=2\nCommandTimeout=0\n", "2", "0"},
      {"ConnectionTimeout = 0x10\nCommandTimeout=-1\n", "16", "30"},
      {"ConnectionTimeout=99999999\nCommandTimeout=\n", "2147483", "30"},
      {"[Other]\nConnectionTimeout=1\n", "15", "30"},
  };
  const char* const arguments[] = {"vardocket", "1", "323", "5", "a.pdf"};
  AttachmentRequest request;
  request.firmCode = 1;
  request.docType = 323;
  request.docNumber = "5";
  request.fileName = "a.pdf";
  const std::function<void()> calls[] = {[] { TestConnection(); },
                                         [&] { RunRegistration(request, 5, arguments); }};
  for (const SettingsCase& c : cases) {
    for (const auto& call : calls) {
      EXPECT_THAT(TimeLimitsPutBeforeOpen(c.keys, call),
                  ElementsAre("Connection.ConnectionTimeout=" + c.connectionTimeout,
                              "Connection.CommandTimeout=" + c.commandTimeout))
          << c.keys;
    }
  }
}

}  // namespace
}  // namespace vardocket
