#include "platform/decimal_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vardocket {
namespace {

TEST(ConvertDecimal, ReadsTheLeadingNumberAndClampsToThe32BitRange) {
  const struct {
    std::string text;
    std::int32_t expected;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"0007", 7},
      {"-5", -5},
      {"+5", 5},
      {"12abc", 12},
      {"12.5", 12},
      {"0x1A", 0},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+-5", 0},
      {"--5", 0},
      {"- 5", 0},
      {" \t\n\v\f\r42", 42},
      {"  -42abc", -42},
      {"4 2", 4},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"12345678901", 2147483647},
      {"99999999999999999999999999", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999999", INT32_MIN},
      {"000000000000000000000000001", 1},
      {std::string("7\0" "9", 3), 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertDecimal(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace vardocket
