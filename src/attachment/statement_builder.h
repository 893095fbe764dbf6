// How the registration's statements are written: both the text shown in
// the detailed log, with the values in it, and the text run, with a `?` for
// each value. Shared by the single statements and the bulk import's forms.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "attachment/attachment_request.h"
#include "attachment/composed_statement.h"

namespace vardocket::statement_text {

inline constexpr const char* kTableName = "DOCUMENTS_MNG";
inline constexpr const char* kInsertColumns =
    "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
    "RMRK) ";

// `text` as the inside of an SQL string literal: each ' doubled.
inline std::string EscapeSqlLiteral(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    escaped += c;
    if (c == '\'') escaped += '\'';
  }
  return escaped;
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
  StatementBuilder& Text(std::string value) {
    if (shown) {
      statement.displayText += '\'';
      statement.displayText += EscapeSqlLiteral(value);
      statement.displayText += '\'';
    }
    return Placeholder(std::move(value));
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

}  // namespace vardocket::statement_text
