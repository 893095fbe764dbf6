#include "attachment/attachment_statements.h"

#include <cstdio>

#include "settings/decimal_conversion.h"

namespace vardocket {
namespace {

constexpr const char* kTableName = "DOCUMENTS_MNG";

std::string EntityCodeFromNumbers(std::int32_t docNumberValue, std::int32_t secondNumber) {
  // Widest case: 11 characters for each number.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%09d%04d", static_cast<int>(docNumberValue),
                static_cast<int>(secondNumber));
  return buffer;
}

}  // namespace

std::string EscapeSqlLiteral(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    escaped += c;
    if (c == '\'') escaped += '\'';
  }
  return escaped;
}

std::string ComposeEntityCode(std::int32_t docType, const std::string& docNumber,
                              std::int32_t lineNumber) {
  switch (docType) {
    case 322:
      return EntityCodeFromNumbers(ConvertDecimal(docNumber), 0);
    case 323:
    case 325:
    case 343:
      return EntityCodeFromNumbers(ConvertDecimal(docNumber), lineNumber);
    default:
      return docNumber;
  }
}

// The statements are assembled by concatenation: request texts are only ever
// values, never part of a format, so a '%' in a file name stays a '%'.
std::string ComposeDeleteStatement(const AttachmentRequest& request, const std::string& entityCode) {
  return std::string("DELETE FROM ") + kTableName + " WHERE FIRM_CODE = " +
         std::to_string(request.firmCode) + " AND PRMY_TRNS_CLSS = " +
         std::to_string(request.docType) + " and ENT_CODE_VAL = '" + EscapeSqlLiteral(entityCode) +
         "' AND FILE_NAME = '" + EscapeSqlLiteral(request.fileName) + "'";
}

std::string ComposeSelectStatement(const std::string& fileName) {
  return "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = '" + EscapeSqlLiteral(fileName) + "'";
}

std::string ComposeInsertStatement(const AttachmentRequest& request, const std::string& entityCode) {
  return std::string("INSERT INTO ") + kTableName +
         " (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK)"
         " VALUES (" +
         std::to_string(request.firmCode) + ", " + std::to_string(request.docType) + ", '" +
         EscapeSqlLiteral(entityCode) + "', '" + EscapeSqlLiteral(request.fileName) + "', '" +
         EscapeSqlLiteral(request.userName) + "', SYSDATE, '" +
         EscapeSqlLiteral(request.description) + "')";
}

}  // namespace vardocket
