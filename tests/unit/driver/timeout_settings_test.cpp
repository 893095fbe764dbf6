// The time limits as the settings file gives them: what each value of either
// key stands for, and that the registration run and the connection test hand
// both limits to the connection before it opens.
#include "driver/timeout_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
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

// One table for both keys: each value is written for ConnectionTimeout and
// CommandTimeout alike, and what the connection is told is checked for each.
TEST(ApplyTimeoutSettings, EachValueMeansTheSameForBothKeys) {
  struct Case {
    std::optional<std::string> value;  // none: the keys are missing
    std::optional<long> expected;      // none: the key's default (15 and 30)
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"0", 0},                             // no limit
      {"2", 2},
      {"30", 30},
      {" 7 ", 7},
      {"+5", 5},
      {"\"45\"", 45},                       // quotes go, as for every value
      {"0x10", 16},
      {"0o17", 15},
      {"0b101", 5},
      {"12abc", 12},                        // digits up to the first other character
      {"1e3", 1},
      {"0x", 0},
      {"-0", 0},
      {"2147483", 2147483},                 // the longest limit every driver can take
      {"2147484", 2147483},                 // above it: capped, never wrapped
      {"2147483647", 2147483},
      {"4294967295", 2147483},
      {"4294967296", 2147483},              // 2^32: not 0 (no limit)
      {"4294967297", 2147483},              // 2^32 + 1: not 1 s
      {"99999999999999999999999999", 2147483},
      {"0xFFFFFFFFFF", 2147483},
      {"-1", std::nullopt},                 // negative: the default, not four billion seconds
      {"-2147483648", std::nullopt},
      {"-4294967296", std::nullopt},        // not 0 (no limit)
      {"abc", std::nullopt},                // not a number: the default, not 0 (no limit)
      {"'abc'", std::nullopt},
      {"x", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string keys =
        c.value ? "ConnectionTimeout=" + *c.value + "\nCommandTimeout=" + *c.value + "\n" : std::string();
    const std::string connection = std::to_string(c.expected.value_or(15));
    const std::string command = std::to_string(c.expected.value_or(30));
    EXPECT_THAT(TimeLimitsPutBeforeOpen(keys, [] { TestConnection(); }),
                ElementsAre("Connection.ConnectionTimeout=" + connection, "Connection.CommandTimeout=" + command))
        << "value: " << c.value.value_or("(missing)");
  }
}

}  // namespace
}  // namespace vardocket
