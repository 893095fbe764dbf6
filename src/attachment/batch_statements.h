// The bulk import's statements, for many requests at once: the names query
// and the INSERT of each batch form (batch_forms.h picks them by the form).
// Pure text work, as the single statements (attachment_statements.h).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attachment/attachment_request.h"
#include "attachment/composed_statement.h"
#include "database/statement_parameters.h"

namespace vardocket {

// The bulk import's forms of the SELECT and the INSERT, for several requests
// at once: the FILE_NAME of every row naming one of the requests' files, and
// one INSERT of a row per request, each row's values those of
// ComposeInsertStatement. They have no display text: nothing shows them (a
// batch that fails is done again with the single statements, which are
// shown). REQUIRES: !requests.empty().
ComposedStatement ComposeRegisteredNamesQuery(std::span<const AttachmentRequest* const> requests);
ComposedStatement ComposeInsertStatement(std::span<const AttachmentRequest* const> requests);
// The names query for PostgreSQL: all the names as one array value, which
// the server plans in a fraction of the time a list of as many placeholders
// takes (planning 100 placeholders took longer than their look-ups).
ComposedStatement ComposeRegisteredNamesArrayQuery(std::span<const AttachmentRequest* const> requests);

// Whole batches as one statement, every column's values carried by one bound
// text value: for PostgreSQL six arrays, unnested into rows; for MariaDB 10.6
// and later (MySQL 8.0) one JSON document, read as a table. Each row's values
// and SYSDATE are those of ComposeInsertStatement, and a text too long for its
// column is refused as there, never cut.
// REQUIRES: !requests.empty().
ComposedStatement ComposeArrayInsertStatement(std::span<const AttachmentRequest* const> requests);
ComposedStatement ComposeJsonInsertStatement(std::span<const AttachmentRequest* const> requests);
// MariaDB/MySQL: the names query with the names as one JSON array, looked up
// in the index on FILE_NAME, compared as the column compares them.
ComposedStatement ComposeJsonRegisteredNamesQuery(std::span<const AttachmentRequest* const> requests);
// SQLite (its JSON functions): the same two, the rows read by json_each.
ComposedStatement ComposeJsonEachInsertStatement(std::span<const AttachmentRequest* const> requests);
ComposedStatement ComposeJsonEachRegisteredNamesQuery(std::span<const AttachmentRequest* const> requests);

// The single INSERT's text and, for each request, the values it takes:
// the batch run as arrays of values by one execution (MariaDB).
struct ComposedRows {
  std::string executedText;
  std::vector<StatementParameters> rows;
};
// REQUIRES: !requests.empty().
ComposedRows ComposeInsertRows(std::span<const AttachmentRequest* const> requests);
// How many of `requests`, from the first, go in one share of rows whose
// text columns, bound as arrays, take slots as wide as each column's longest
// value in every row: as many as keep all slots within `slotBytes`, and at
// least one.
std::size_t InsertRowsShareSize(std::span<const AttachmentRequest* const> requests, std::size_t slotBytes);

// `text` as a JSON string: between double quotes, with '"', '\' and the
// control characters escaped; every other byte as it is.
std::string JsonString(std::string_view text);

}  // namespace vardocket
