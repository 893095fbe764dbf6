#include "attachment/attachment_statements.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/decimal_conversion.h"

namespace vardocket {
namespace {

constexpr const char* kTableName = "DOCUMENTS_MNG";
constexpr const char* kInsertColumns =
    "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
    "RMRK) ";


// `text` as the inside of an SQL string literal: each ' doubled.
std::string EscapeSqlLiteral(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    escaped += c;
    if (c == '\'') escaped += '\'';
  }
  return escaped;
}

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
  return StatementBuilder().Sql(kInsertColumns).Sql("VALUES ").InsertedRow(request, entityCode).Build();
}

ComposedStatement ComposeRegisteredNamesQuery(std::span<const AttachmentRequest* const> requests) {
  StatementBuilder builder(false);
  builder.Sql("SELECT FILE_NAME FROM ").Sql(kTableName).Sql(" WHERE FILE_NAME IN (");
  for (std::size_t i = 0; i < requests.size(); ++i) builder.Sql(i == 0 ? "" : ", ").Text(requests[i]->fileName);
  return builder.Sql(")").Build();
}

namespace {

// One column of the requests as a PostgreSQL array literal, each element
// written by `element` (texts quoted and escaped, numbers as they are).
// `elementBytes` (the elements' size together) sizes the text once: a
// batch's literal is hundreds of kilobytes, which growing step by step would
// copy and fault in again and again.
template <typename Element>
std::string ArrayLiteral(std::span<const AttachmentRequest* const> requests, std::size_t elementBytes,
                         Element element) {
  std::string literal;
  literal.reserve(2 + requests.size() + elementBytes);
  literal += '{';
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (i > 0) literal += ',';
    element(literal, *requests[i]);
  }
  literal += '}';
  return literal;
}

// Room for `text` quoted, with a few characters escaped.
std::size_t QuotedSize(std::string_view text) { return text.size() + text.size() / 8 + 2; }

// `field`'s texts among `requests`, quoted, together.
std::size_t QuotedSizes(std::span<const AttachmentRequest* const> requests,
                        const std::string AttachmentRequest::*field) {
  std::size_t bytes = 0;
  for (const AttachmentRequest* request : requests) bytes += QuotedSize(request->*field);
  return bytes;
}

// Room for a 32-bit number in decimal.
constexpr std::size_t kNumberBytes = 11;

void AppendArrayText(std::string& literal, std::string_view text) {
  literal += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') literal += '\\';
    literal += c;
  }
  literal += '"';
}

// `text` as a JSON string, appended to `json`: each quote and backslash
// escaped, control characters as \u00XX, every other byte as it is.
void AppendJsonText(std::string& json, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  json += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 0xf];
    } else {
      json += c;
    }
  }
  json += '"';
}

// The requests' rows as one JSON array of arrays, each row's values in the
// order of the INSERT's columns (SYSDATE left out).
std::string JsonRows(std::span<const AttachmentRequest* const> requests) {
  std::string rows;
  rows.reserve(2 + requests.size() * (3 * kNumberBytes + 8) + QuotedSizes(requests, &AttachmentRequest::docNumber) +
               QuotedSizes(requests, &AttachmentRequest::fileName) +
               QuotedSizes(requests, &AttachmentRequest::userName) +
               QuotedSizes(requests, &AttachmentRequest::description));
  rows += '[';
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const AttachmentRequest& request = *requests[i];
    rows += i == 0 ? "[" : ",[";
    rows += std::to_string(request.firmCode);
    rows += ',';
    rows += std::to_string(request.docType);
    rows += ',';
    AppendJsonText(rows, ComposeEntityCode(request.docType, request.docNumber, request.lineNumber));
    rows += ',';
    AppendJsonText(rows, request.fileName);
    rows += ',';
    AppendJsonText(rows, request.userName);
    rows += ',';
    AppendJsonText(rows, request.description);
    rows += ']';
  }
  rows += ']';
  return rows;
}

// The requests' file names as one JSON array.
std::string JsonNames(std::span<const AttachmentRequest* const> requests) {
  std::string names;
  names.reserve(2 + requests.size() + QuotedSizes(requests, &AttachmentRequest::fileName));
  names += '[';
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (i > 0) names += ',';
    AppendJsonText(names, requests[i]->fileName);
  }
  names += ']';
  return names;
}

// The requests' file names as a PostgreSQL array literal: every element
// between double quotes, with each backslash and double quote escaped by a
// backslash, as the array input reads them whatever the server's settings.
std::string PostgresqlArrayLiteral(std::span<const AttachmentRequest* const> requests) {
  return ArrayLiteral(requests, QuotedSizes(requests, &AttachmentRequest::fileName),
                      [](std::string& literal, const AttachmentRequest& request) {
                        AppendArrayText(literal, request.fileName);
                      });
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json;
  AppendJsonText(json, text);
  return json;
}

ComposedStatement ComposeArrayInsertStatement(std::span<const AttachmentRequest* const> requests) {
  std::vector<std::string> entityCodes;
  entityCodes.reserve(requests.size());
  for (const AttachmentRequest* request : requests) {
    entityCodes.push_back(ComposeEntityCode(request->docType, request->docNumber, request->lineNumber));
  }
  std::size_t row = 0;
  std::size_t entityBytes = 0;
  for (const std::string& entityCode : entityCodes) entityBytes += QuotedSize(entityCode);
  std::string entities = ArrayLiteral(requests, entityBytes, [&](std::string& literal, const AttachmentRequest&) {
    AppendArrayText(literal, entityCodes[row++]);
  });
  auto texts = [&](std::string AttachmentRequest::*field) {
    return ArrayLiteral(requests, QuotedSizes(requests, field),
                        [field](std::string& literal, const AttachmentRequest& request) {
                          AppendArrayText(literal, request.*field);
                        });
  };
  auto numbers = [&](std::int32_t AttachmentRequest::*field) {
    return ArrayLiteral(requests, requests.size() * kNumberBytes,
                        [field](std::string& literal, const AttachmentRequest& request) {
                          literal += std::to_string(request.*field);
                        });
  };
  return StatementBuilder(false)
      .Sql(kInsertColumns)
      .Sql("SELECT f, t, e, n, u, SYSDATE, r FROM unnest(CAST(").Text(numbers(&AttachmentRequest::firmCode))
      .Sql(" AS INTEGER[]), CAST(").Text(numbers(&AttachmentRequest::docType))
      .Sql(" AS INTEGER[]), CAST(").Text(std::move(entities))
      .Sql(" AS VARCHAR[]), CAST(").Text(texts(&AttachmentRequest::fileName))
      .Sql(" AS VARCHAR[]), CAST(").Text(texts(&AttachmentRequest::userName))
      .Sql(" AS VARCHAR[]), CAST(").Text(texts(&AttachmentRequest::description))
      .Sql(" AS VARCHAR[])) AS batch(f, t, e, n, u, r)")
      .Build();
}

ComposedStatement ComposeJsonInsertStatement(std::span<const AttachmentRequest* const> requests) {
  const std::string rows = JsonRows(requests);
  // TEXT columns hold any value whole, so that the INSERT, not the reading
  // of the document, meets a text too long for its column (and refuses it).
  return StatementBuilder(false)
      .Sql(kInsertColumns)
      .Sql("SELECT f, t, e, n, u, SYSDATE, r FROM JSON_TABLE(").Text(rows)
      .Sql(", '$[*]' COLUMNS (f INT PATH '$[0]', t INT PATH '$[1]', e TEXT PATH '$[2]', n TEXT PATH '$[3]', "
           "u TEXT PATH '$[4]', r TEXT PATH '$[5]')) AS batch")
      .Build();
}

ComposedStatement ComposeJsonRegisteredNamesQuery(std::span<const AttachmentRequest* const> requests) {
  const std::string names = JsonNames(requests);
  return StatementBuilder(false)
      .Sql("SELECT d.FILE_NAME FROM ").Sql(kTableName)
      .Sql(" d JOIN JSON_TABLE(").Text(names)
      .Sql(", '$[*]' COLUMNS (n TEXT PATH '$')) AS batch ON d.FILE_NAME = batch.n")
      .Build();
}

ComposedStatement ComposeRegisteredNamesArrayQuery(std::span<const AttachmentRequest* const> requests) {
  return StatementBuilder(false)
      .Sql("SELECT FILE_NAME FROM ").Sql(kTableName)
      .Sql(" WHERE FILE_NAME = ANY (CAST(").Text(PostgresqlArrayLiteral(requests)).Sql(" AS VARCHAR[]))")
      .Build();
}

ComposedStatement ComposeInsertStatement(std::span<const AttachmentRequest* const> requests) {
  StatementBuilder builder(false);
  builder.Sql(kInsertColumns).Sql("VALUES ");
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const AttachmentRequest& request = *requests[i];
    builder.Sql(i == 0 ? "" : ", ")
        .InsertedRow(request, ComposeEntityCode(request.docType, request.docNumber, request.lineNumber));
  }
  return builder.Build();
}

ComposedRows ComposeInsertRows(std::span<const AttachmentRequest* const> requests) {
  ComposedRows composed;
  composed.rows.reserve(requests.size());
  for (const AttachmentRequest* request : requests) {
    ComposedStatement row =
        StatementBuilder(false)
            .Sql(kInsertColumns)
            .Sql("VALUES ")
            .InsertedRow(*request, ComposeEntityCode(request->docType, request->docNumber, request->lineNumber))
            .Build();
    if (composed.executedText.empty()) composed.executedText = std::move(row.executedText);
    composed.rows.push_back(std::move(row.parameters));
  }
  return composed;
}

std::size_t InsertRowsShareSize(std::span<const AttachmentRequest* const> requests, std::size_t slotBytes) {
  std::size_t entity = 0;
  std::size_t fileName = 0;
  std::size_t userName = 0;
  std::size_t description = 0;
  for (std::size_t count = 0; count < requests.size(); ++count) {
    const AttachmentRequest& request = *requests[count];
    // The entity code: the document number's text, or 13 digits.
    entity = std::max({entity, request.docNumber.size(), std::size_t{13}});
    fileName = std::max(fileName, request.fileName.size());
    userName = std::max(userName, request.userName.size());
    description = std::max(description, request.description.size());
    if (count > 0 && (count + 1) * (entity + fileName + userName + description) > slotBytes) return count;
  }
  return requests.size();
}

ComposedStatement ComposeJsonEachInsertStatement(std::span<const AttachmentRequest* const> requests) {
  return StatementBuilder(false)
      .Sql(kInsertColumns)
      .Sql("SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'), "
           "json_extract(value, '$[3]'), json_extract(value, '$[4]'), SYSDATE, json_extract(value, '$[5]') "
           "FROM json_each(").Text(JsonRows(requests)).Sql(")")
      .Build();
}

ComposedStatement ComposeJsonEachRegisteredNamesQuery(std::span<const AttachmentRequest* const> requests) {
  return StatementBuilder(false)
      .Sql("SELECT FILE_NAME FROM ").Sql(kTableName)
      .Sql(" WHERE FILE_NAME IN (SELECT value FROM json_each(").Text(JsonNames(requests)).Sql("))")
      .Build();
}

}  // namespace vardocket
