#include "attachment/attachment_statements.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "settings/decimal_conversion.h"

namespace vardocket {
namespace {

constexpr const char* kTableName = "DOCUMENTS_MNG";
constexpr const char* kInsertHead =
    "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
    "RMRK) VALUES ";

std::string EntityCodeFromNumbers(std::int32_t docNumberValue, std::int32_t secondNumber) {
  // Widest case: 11 characters for each number.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%09d%04d", static_cast<int>(docNumberValue),
                static_cast<int>(secondNumber));
  return buffer;
}

// Builds both forms of a statement in one pass, so that they cannot differ in
// anything but how the values are given. Request texts are only ever values,
// never part of a format, so a '%' in a file name stays a '%'.
// A statement that nobody is shown (`shown` false) gets no display text.
class StatementBuilder {
 public:
  explicit StatementBuilder(bool shown = true) : shown(shown) {}

  StatementBuilder& Sql(std::string_view fixedText) {
    if (shown) statement.displayText += fixedText;
    statement.executedText += fixedText;
    return *this;
  }
  StatementBuilder& Number(std::int32_t value) {
    if (shown) statement.displayText += std::to_string(value);
    return Placeholder(value);
  }
  StatementBuilder& Text(const std::string& value) {
    if (shown) {
      statement.displayText += '\'';
      statement.displayText += EscapeSqlLiteral(value);
      statement.displayText += '\'';
    }
    return Placeholder(value);
  }
  // The values of one row of the INSERT, between parentheses.
  StatementBuilder& InsertedRow(const AttachmentRequest& request, const std::string& entityCode) {
    return Sql("(")
        .Number(request.firmCode)
        .Sql(", ")
        .Number(request.docType)
        .Sql(", ")
        .Text(entityCode)
        .Sql(", ")
        .Text(request.fileName)
        .Sql(", ")
        .Text(request.userName)
        .Sql(", SYSDATE, ")
        .Text(request.description)
        .Sql(")");
  }
  ComposedStatement Build() { return std::move(statement); }

 private:
  StatementBuilder& Placeholder(StatementParameter value) {
    statement.executedText += '?';
    statement.parameters.push_back(std::move(value));
    return *this;
  }

  bool shown;
  ComposedStatement statement;
};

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

bool EntityCodeReadsDocNumber(std::int32_t docType) {
  return docType == 322 || docType == 323 || docType == 325 || docType == 343;
}

std::string ComposeEntityCode(std::int32_t docType, const std::string& docNumber,
                              std::int32_t lineNumber) {
  if (!EntityCodeReadsDocNumber(docType)) return docNumber;
  // 322 files the document as a whole, without a line.
  return EntityCodeFromNumbers(ConvertDecimal(docNumber), docType == 322 ? 0 : lineNumber);
}

ComposedStatement ComposeDeleteStatement(const AttachmentRequest& request, const std::string& entityCode) {
  // One condition a line: the column, then its value.
  return StatementBuilder()
      .Sql("DELETE FROM ").Sql(kTableName)
      .Sql(" WHERE FIRM_CODE = ").Number(request.firmCode)
      .Sql(" AND PRMY_TRNS_CLSS = ").Number(request.docType)
      .Sql(" and ENT_CODE_VAL = ").Text(entityCode)
      .Sql(" AND FILE_NAME = ").Text(request.fileName)
      .Build();
}

ComposedStatement ComposeSelectStatement(const std::string& fileName) {
  return StatementBuilder().Sql("SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = ").Text(fileName).Build();
}

ComposedStatement ComposeInsertStatement(const AttachmentRequest& request, const std::string& entityCode) {
  return StatementBuilder().Sql(kInsertHead).InsertedRow(request, entityCode).Build();
}

ComposedStatement ComposeRegisteredNamesQuery(std::span<const AttachmentRequest* const> requests) {
  StatementBuilder builder(false);
  builder.Sql("SELECT FILE_NAME FROM ").Sql(kTableName).Sql(" WHERE FILE_NAME IN (");
  for (std::size_t i = 0; i < requests.size(); ++i) builder.Sql(i == 0 ? "" : ", ").Text(requests[i]->fileName);
  return builder.Sql(")").Build();
}

std::string PostgresqlArrayLiteral(std::span<const AttachmentRequest* const> requests) {
  std::string literal = "{";
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (i > 0) literal += ',';
    literal += '"';
    for (char c : requests[i]->fileName) {
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  return literal + "}";
}

ComposedStatement ComposeRegisteredNamesArrayQuery(std::span<const AttachmentRequest* const> requests) {
  return StatementBuilder(false)
      .Sql("SELECT FILE_NAME FROM ").Sql(kTableName)
      .Sql(" WHERE FILE_NAME = ANY (CAST(").Text(PostgresqlArrayLiteral(requests)).Sql(" AS VARCHAR[]))")
      .Build();
}

ComposedStatement ComposeInsertStatement(std::span<const AttachmentRequest* const> requests) {
  StatementBuilder builder(false);
  builder.Sql(kInsertHead);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const AttachmentRequest& request = *requests[i];
    builder.Sql(i == 0 ? "" : ", ")
        .InsertedRow(request, ComposeEntityCode(request.docType, request.docNumber, request.lineNumber));
  }
  return builder.Build();
}

}  // namespace vardocket
