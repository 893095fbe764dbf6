// The end of an output file's temporary name: a dot, six characters that a
// file name holds on every system, and ".tmp", different from one call to
// the next so that two runs writing one target do not meet.
#include "platform/portable/temporary_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vardocket {
namespace {

TEST(TemporaryName, IsADotSixLowerCaseLettersOrDigitsAndTmp) {
  for (int i = 0; i < 50; ++i) {
    const std::string suffix = TemporaryFileSuffix();
    ASSERT_EQ(suffix.size(), 11u) << suffix;
    EXPECT_EQ(suffix.front(), '.') << suffix;
    EXPECT_EQ(suffix.substr(7), ".tmp") << suffix;
    for (char c : suffix.substr(1, 6)) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << suffix;
    }
  }
}

TEST(TemporaryName, DiffersFromCallToCall) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) seen.insert(TemporaryFileSuffix());
  // 36^6 names: twenty calls that repeated one would mean no randomness at all.
  EXPECT_GT(seen.size(), 1u);
}

}  // namespace
}  // namespace vardocket
