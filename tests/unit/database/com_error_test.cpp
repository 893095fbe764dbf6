// The code meaning of an HRESULT, and how absent error information prints.
#include "database/com_error.h"

#include <gtest/gtest.h>

namespace vardocket {
namespace {

TEST(DescribeHresultTest, KnownTextsThenDispatchNumbersThenUnknown) {
  struct Case {
    std::uint32_t code;
    const char* meaning;
  };
  const Case cases[] = {
      {0x80004005u, "Unspecified error"},
      {0x80004003u, "Invalid pointer"},
      {0x80004001u, "Not implemented"},
      {0x80070057u, "The parameter is incorrect."},
      // The data-access facility's codes have no system text.
      {0x80040E14u, "IDispatch error #3092"},
      {0x80040E37u, "IDispatch error #3127"},
      {0x80040E4Du, "IDispatch error #3149"},
      {0x80040E2Fu, "IDispatch error #3119"},
      {0x80040201u, "IDispatch error #1"},
      {0x8004FFFFu, "IDispatch error #65023"},
      // Just outside the dispatch range on either side.
      {0x80040200u, "Unknown error 0x80040200"},
      {0x80050000u, "Unknown error 0x80050000"},
      // Upper-case digits, no leading zeros.
      {0x800A0E7Du, "Unknown error 0x800A0E7D"},
      {0x0000ABCDu, "Unknown error 0xABCD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeHresult(static_cast<HRESULT>(c.code)), c.meaning) << std::hex << "code 0x" << c.code;
    EXPECT_EQ(_com_error(static_cast<HRESULT>(c.code)).ErrorMessage(), c.meaning) << std::hex << "code 0x" << c.code;
  }
}

TEST(ComErrorTest, AbsentSourceAndDescriptionPrintAsNull) {
  const _com_error withoutInformation(kE_POINTER);
  EXPECT_EQ(PrintableErrorField(withoutInformation.Source()), "(null)");
  EXPECT_EQ(PrintableErrorField(withoutInformation.Description()), "(null)");

  const _com_error withInformation(kE_FAIL, "", "text");
  EXPECT_EQ(PrintableErrorField(withInformation.Source()), "");
  EXPECT_EQ(PrintableErrorField(withInformation.Description()), "text");
}

}  // namespace
}  // namespace vardocket
