// The code meaning of an HRESULT, and how absent error information prints.
#include "database/com_error.h"

#include <gtest/gtest.h>

namespace vardocket {
namespace {

TEST(DescribeHresultTest, KnownTextsThenDispatchNumbersThenUnknown) {
  struct Case {
    HRESULT code;
    const char* meaning;
  };
  const Case cases[] = {
      {kE_FAIL, "Unspecified error"},
      {kE_POINTER, "Invalid pointer"},
      {kE_NOTIMPL, "Not implemented"},
      {kE_INVALIDARG, "The parameter is incorrect."},
      // The data-access facility's codes have no system text.
      {kCommandTextError, "IDispatch error #3092"},
      {kTableNotFound, "IDispatch error #3127"},
      {kAuthenticationFailed, "IDispatch error #3149"},
      {kIntegrityViolation, "IDispatch error #3119"},
      {kFirstDispatchError, "IDispatch error #1"},
      {kLastDispatchError, "IDispatch error #65023"},
      // Just outside the dispatch range on either side.
      {kFirstDispatchError - 1, "Unknown error 0x80040200"},
      {kLastDispatchError + 1, "Unknown error 0x80050000"},
      // Upper-case digits, no leading zeros.
      {kInvalidConnection, "Unknown error 0x800A0E7D"},
      {0x0000ABCDu, "Unknown error 0xABCD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeHresult(c.code), c.meaning) << std::hex << "code 0x" << c.code;
    EXPECT_EQ(_com_error(c.code).ErrorMessage(), c.meaning) << std::hex << "code 0x" << c.code;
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

// Every named code as messages show it: the names are the only place the
// values are written, so this table pins each one.
TEST(FormatErrorCodeTest, EightLowerCaseDigitsForEveryNamedCode) {
  struct Case {
    HRESULT code;
    const char* text;
  };
  const Case cases[] = {
      {kS_OK, "00000000"},
      {kE_NOTIMPL, "80004001"},
      {kE_NOINTERFACE, "80004002"},
      {kE_POINTER, "80004003"},
      {kE_ABORT, "80004004"},
      {kE_FAIL, "80004005"},
      {kE_UNEXPECTED, "8000ffff"},
      {kE_ACCESSDENIED, "80070005"},
      {kE_OUTOFMEMORY, "8007000e"},
      {kE_INVALIDARG, "80070057"},
      {kCommandTextError, "80040e14"},
      {kIntegrityViolation, "80040e2f"},
      {kTimeoutExpired, "80040e31"},
      {kTableNotFound, "80040e37"},
      {kAuthenticationFailed, "80040e4d"},
      {kDataTooLong, "80040e57"},
      {kFirstDispatchError, "80040201"},
      {kLastDispatchError, "8004ffff"},
      {kObjectClosed, "800a0e78"},
      {kObjectOpen, "800a0e79"},
      {kInvalidConnection, "800a0e7d"},
      {kNoCurrentRecord, "800a0bcd"},
      {42, "0000002a"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatErrorCode(c.code), c.text);
}

}  // namespace
}  // namespace vardocket
