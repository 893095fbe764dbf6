#include "attachment/attachment_statements.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "attachment/statement_builder.h"
#include "platform/decimal_conversion.h"

namespace vardocket {

using statement_text::StatementBuilder;
using statement_text::kInsertColumns;
using statement_text::kTableName;

namespace {

// `value` in at least `width` digits, zeros in front.
// REQUIRES: value >= 0.
void AppendZeroPadded(std::string& text, std::int32_t value, std::size_t width) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  if (count < width) text.append(width - count, '0');
  text.append(digits, count);
}

std::string EntityCodeFromNumbers(std::int32_t docNumberValue, std::int32_t secondNumber) {
  // The common case without printf, which took a share of a bulk import's
  // time of its own; the same text as "%09d%04d".
  if (docNumberValue >= 0 && secondNumber >= 0) {
    std::string code;
    code.reserve(13);
    AppendZeroPadded(code, docNumberValue, 9);
    AppendZeroPadded(code, secondNumber, 4);
    return code;
  }
  // Widest case: 11 characters for each number.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%09d%04d", static_cast<int>(docNumberValue),
                static_cast<int>(secondNumber));
  return buffer;
}

}  // namespace

bool EntityCodeReadsDocNumber(std::int32_t docType) {
  return docType == 322 || docType == 323 || docType == 325 || docType == 343;
}

std::string ComposeEntityCode(std::int32_t docType, const std::string& docNumber,
                              std::int32_t lineNumber) {
  if (!EntityCodeReadsDocNumber(docType)) return docNumber;
  // 322 files the document as a whole, without a line.
  return EntityCodeFromNumbers(ConvertDecimal(docNumber), docType == 322 ? 0 : lineNumber);
}

namespace {

// The DELETE's conditions after `start`: the row of that firm, type, entity code and file.
ComposedStatement ComposeRowOf(std::string_view start, const AttachmentRequest& request,
                               const std::string& entityCode) {
  // One condition a line: the column, then its value.
  return StatementBuilder()
      .Sql(start)
      .Sql(" WHERE FIRM_CODE = ").Number(request.firmCode)
      .Sql(" AND PRMY_TRNS_CLSS = ").Number(request.docType)
      .Sql(" and ENT_CODE_VAL = ").Text(entityCode)
      .Sql(" AND FILE_NAME = ").Text(request.fileName)
      .Build();
}

}  // namespace

ComposedStatement ComposeDeleteStatement(const AttachmentRequest& request, const std::string& entityCode) {
  return ComposeRowOf("DELETE FROM DOCUMENTS_MNG", request, entityCode);
}

ComposedStatement ComposeRegisteredRowQuery(const AttachmentRequest& request, const std::string& entityCode) {
  return ComposeRowOf("SELECT * FROM DOCUMENTS_MNG", request, entityCode);
}

ComposedStatement ComposeSelectStatement(const std::string& fileName) {
  return StatementBuilder().Sql("SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = ").Text(fileName).Build();
}

ComposedStatement ComposeInsertStatement(const AttachmentRequest& request, const std::string& entityCode) {
  return StatementBuilder().Sql(kInsertColumns).Sql("VALUES ").InsertedRow(request, entityCode).Build();
}

}  // namespace vardocket
