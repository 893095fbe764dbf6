#include "attachment/batch_statements.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "attachment/attachment_statements.h"
#include "attachment/statement_builder.h"

namespace vardocket {

using statement_text::StatementBuilder;
using statement_text::kInsertColumns;
using statement_text::kTableName;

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
