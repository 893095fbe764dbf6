// A result holds its value or its failure, never both, even where the two
// are of one type.
#include "database/result.h"

#include <gtest/gtest.h>

#include <string>

namespace vardocket {
namespace {

Result<std::string, std::string> Checked(bool fits) {
  if (!fits) return Failure{std::string("too long")};
  return std::string("fits");
}

TEST(Result, HoldsTheValueOrTheFailureOfTheSameType) {
  const Result<std::string, std::string> value = Checked(true);
  ASSERT_TRUE(value.Ok());
  EXPECT_EQ(*value, "fits");
  const Result<std::string, std::string> failure = Checked(false);
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.Error(), "too long");
  const Result<Done, int> done = Done{};
  EXPECT_TRUE(done.Ok());
  const Result<Done, long> failed = Failure{7};
  EXPECT_EQ(failed.Error(), 7L);
}

}  // namespace
}  // namespace vardocket
