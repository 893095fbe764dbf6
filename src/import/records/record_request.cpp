#include "import/records/record_request.h"

#include <array>
#include <optional>
#include <string_view>

#include "attachment/attachment_statements.h"
#include "import/records/number_field.h"
#include "platform/multibyte_text.h"
#include "platform/text_code_page.h"

namespace vardocket {
namespace {

constexpr std::array<const char*, kMaxRecordFields> kFieldNames = {
    "FirmCode", "DocType", "DocNumber", "FileName", "UserName", "Description", "LineNumber"};
constexpr std::size_t kFirmCode = 0;
constexpr std::size_t kDocType = 1;
constexpr std::size_t kDocNumber = 2;
constexpr std::size_t kFileName = 3;
constexpr std::size_t kUserName = 4;
constexpr std::size_t kDescription = 5;
constexpr std::size_t kLineNumber = 6;

// Enough of a refused text to recognise it, cut at a character boundary.
constexpr std::size_t kExcerptBytes = 40;

std::string Excerpt(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + CharacterLength(text, end);
    if (next > kExcerptBytes) break;
    end = next;
  }
  std::string excerpt = "\"";
  excerpt.append(text.substr(0, end));
  excerpt += end < text.size() ? "...\"" : "\"";
  return excerpt;
}

std::string DescribeCsvProblem(const CsvRecord& record) {
  const std::string line = std::to_string(record.problemLine);
  switch (record.problem) {
    case CsvRecordProblem::kQuoteInUnquotedField:
      return "a quote inside an unquoted field on line " + line +
             " (a field with quotes must be quoted, its quotes doubled)";
    case CsvRecordProblem::kTextAfterClosingQuote:
      return "text after the closing quote of a field on line " + line;
    case CsvRecordProblem::kUnterminatedQuote:
      return "the quoted field opened on line " + line + " is never closed";
    case CsvRecordProblem::kTooLong:
      return "the record is longer than " + std::to_string(CsvReaderLimits{}.maxRecordBytes) +
             " bytes (line " + line + ")";
    case CsvRecordProblem::kNone:
      break;
  }
  return {};
}

// As the command line's test: the whole text, lower-cased character by
// character in the locale, is "/rollback". Lower-casing is slow, so texts are
// ruled out first as cheaply as possible: case never changes the slash, and
// a text of more than nine characters cannot lower-case to nine.
bool IsRollbackWord(std::string_view field) {
  constexpr std::string_view kRollback = "/rollback";
  if (field.empty() || field.front() != '/') return false;
  std::size_t characters = 0;
  for (std::size_t offset = 0; offset < field.size(); offset += CharacterLength(field, offset)) {
    if (++characters > kRollback.size()) return false;
  }
  return LowerCaseText(field) == kRollback;
}

RecordConversion Refuse(std::string failure) {
  RecordConversion conversion;
  conversion.failure = std::move(failure);
  return conversion;
}

}  // namespace

RecordConversion ConvertRecordToRequest(const CsvRecord& record, bool rollback) {
  if (record.problem != CsvRecordProblem::kNone) return Refuse(DescribeCsvProblem(record));
  const auto& fields = record.fields;
  if (fields.size() < kMinRecordFields) {
    return Refuse("too few fields: " + std::to_string(fields.size()) +
                  ", FirmCode, DocType, DocNumber and FileName are needed");
  }
  if (fields.size() > kMaxRecordFields) {
    return Refuse("too many fields: " + std::to_string(fields.size()) + ", at most " +
                  std::to_string(kMaxRecordFields));
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].find('\0') != std::string::npos) {
      return Refuse(std::string(kFieldNames[i]) + " holds a NUL byte");
    }
    if (!IsWholeNarrowText(fields[i])) {
      return Refuse(std::string(kFieldNames[i]) + " is not UTF-8 text; the file must be saved as UTF-8");
    }
    if (IsRollbackWord(fields[i])) {
      return Refuse(std::string(kFieldNames[i]) + " is \"/rollback\"; a file is taken back with --rollback");
    }
  }

  RecordConversion conversion;
  AttachmentRequest& request = conversion.request;
  auto readNumber = [&](std::size_t index, std::int32_t& target) {
    const std::optional<std::int32_t> value = ReadNumberField(fields[index]);
    if (!value) {
      conversion.failure = std::string(kFieldNames[index]) + " " + DescribeNumberFieldRefusal(fields[index]) +
                           ": " + Excerpt(fields[index]);
      return false;
    }
    target = *value;
    return true;
  };
  if (!readNumber(kFirmCode, request.firmCode) || !readNumber(kDocType, request.docType)) return conversion;
  // Where the entity code is made of the document number's value, the field
  // is a number field like the others; the request keeps its text, which the
  // entity code then reads whole.
  std::int32_t docNumberValue = 0;
  if (EntityCodeReadsDocNumber(request.docType) && !readNumber(kDocNumber, docNumberValue)) return conversion;
  request.docNumber = fields[kDocNumber];
  request.fileName = fields[kFileName];
  if (fields.size() > kUserName) request.userName = fields[kUserName];
  if (fields.size() > kDescription) request.description = fields[kDescription];
  if (fields.size() > kLineNumber && !fields[kLineNumber].empty() &&
      !readNumber(kLineNumber, request.lineNumber)) {
    return conversion;
  }
  request.rollback = rollback;
  conversion.converted = true;
  return conversion;
}

}  // namespace vardocket
