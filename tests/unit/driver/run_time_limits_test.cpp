// The registration run and the connection test hand both time limits of the
// settings file to the connection before it opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/connection_test.h"
#include "driver/registration_run.h"
#include "support/time_limits_before_open.h"

namespace vardocket {
namespace {

using ::testing::ElementsAre;
using testing::TimeLimitsPutBeforeOpen;

// One settings row: the keys written into the settings file, and the two values the connection
// must be told for them.
struct SettingsCase {
  std::string keys;
  std::string connectionTimeout;
  std::string commandTimeout;
};

TEST(ApplyTimeoutSettings, TheRunAndTheTestHandTheSettingsFileLimitsToTheConnection) {
  // Traced: no keys give the defaults 15 and 30; "0x10" reads as 16; a negative or empty
  // CommandTimeout falls back to 30; 99999999 is capped at 2147483; keys under [Other] are not
  // read.
  const SettingsCase cases[] = {
      {"", "15", "30"},
      {"ConnectionTimeout=2\nCommandTimeout=0\n", "2", "0"},
      {"ConnectionTimeout = 0x10\nCommandTimeout=-1\n", "16", "30"},
      {"ConnectionTimeout=99999999\nCommandTimeout=\n", "2147483", "30"},
      {"[Other]\nConnectionTimeout=1\n", "15", "30"},
  };
  // Five entries, matching the count 5 passed to RunRegistration.
  const char* const arguments[] = {"vardocket", "1", "323", "5", "a.pdf"};
  AttachmentRequest request;
  request.firmCode = 1;
  request.docType = 323;
  request.docNumber = "5";
  request.fileName = "a.pdf";
  const std::function<void()> calls[] = {[] { TestConnection(); },
                                         [&] { RunRegistration(request, 5, arguments); }};
  // Every case goes through both calls, so each path must read the file the same way.
  for (const SettingsCase& c : cases) {
    for (const auto& call : calls) {
      // ElementsAre demands exactly these two calls, in this order, before the connection opens.
      EXPECT_THAT(TimeLimitsPutBeforeOpen(c.keys, call),
                  ElementsAre("Connection.ConnectionTimeout=" + c.connectionTimeout,
                              "Connection.CommandTimeout=" + c.commandTimeout))
          << c.keys;
    }
  }
}

}  // namespace
}  // namespace vardocket
