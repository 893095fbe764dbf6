// The rule for the number fields of an import record (FirmCode, DocType,
// LineNumber, and DocNumber for the types whose entity code holds its value).
// Values come from the tool's decimal conversion, so an accepted
// field gives exactly the number the same text gives as an argument of
// vardocket. The conversion itself never fails: it reads "12abc" as 12, "abc"
// and "" as 0, and clamps "99999999999" to 2147483647. On the command line
// that is the tool's long-standing behaviour; in a file of thousands of rows
// such a text is a damaged row, and registering it under firm 0 or the
// clamped number would file the attachment under a document it does not
// belong to. So a number field is accepted only when the conversion reads all
// of it: white space, one optional sign, at least one decimal digit, white
// space, nothing else, and the value within the signed 32-bit range.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vardocket {

// True when the decimal conversion finds at least one digit at the start of
// `text` (after white space and one sign): "12", " -3x". The test for a header
// record: a first record whose first field holds no such number is a header.
bool StartsWithDecimalNumber(std::string_view text);

// The value of a number field when the whole text is one decimal number in
// range (see above), otherwise nothing.
std::optional<std::int32_t> ReadNumberField(std::string_view text);

// Why ReadNumberField refused `text`, for the record's failure message:
// "is not a number" or "is out of range".
const char* DescribeNumberFieldRefusal(std::string_view text);

}  // namespace vardocket
