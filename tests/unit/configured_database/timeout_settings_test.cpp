// The time limits as the settings file gives them: what each value of either
// key stands for, as the connection is told before it opens.
#include "configured_database/timeout_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "configured_database/configured_database.h"
#include "settings/connection_text.h"
#include "support/time_limits_before_open.h"

namespace vardocket {
namespace {

using ::testing::ElementsAre;
using testing::TimeLimitsPutBeforeOpen;

void OpenTheConfiguredDatabase() {
  const std::unique_ptr<CADODatabase> database = MakeConfiguredDatabase(ReadConnectionText());
  static_cast<void>(OpenConfiguredDatabase(*database));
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
    EXPECT_THAT(TimeLimitsPutBeforeOpen(keys, OpenTheConfiguredDatabase),
                ElementsAre("Connection.ConnectionTimeout=" + connection, "Connection.CommandTimeout=" + command))
        << "value: " << c.value.value_or("(missing)");
  }
}


}  // namespace
}  // namespace vardocket
