/*
 * Runs many rows of values through a single execution. ParameterRowsAreUniform checks that the
 * rows share one shape, and BindParameterRows binds one array per placeholder and sets the row
 * count, status array and processed counter on the statement. The driver fills the status and
 * counter during execution, and EveryRowRan reads them afterwards. UnbindParameterRows then clears
 * the pointers into BoundParameterRows and resets the statement to single-row use.
 */
#include "database/odbc/parameter_arrays.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include "database/odbc/odbc_entry_points.h"
#include "database/odbc/odbc_text_calls.h"
#include "database/odbc/odbc_types.h"

namespace vardocket::odbc {
namespace {

// No status ODBC defines: a row the driver told nothing of (SQLite's driver
// fills in only the count of rows processed).
constexpr SQLUSMALLINT kStatusNotTold = 0xFFFF;

}  // namespace

// Compares each row's value count and each value's kind, integer or text, against the first row.
// {1,"a"} and {2,"b"} agree, but {1,"a"} and {"x","b"} do not. An empty span is not uniform.
bool ParameterRowsAreUniform(std::span<const StatementParameters> rows) {
  if (rows.empty()) return false;
  const StatementParameters& first = rows.front();
  return std::ranges::all_of(rows, [&](const StatementParameters& row) {
    if (row.size() != first.size()) return false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i].index() != first[i].index()) return false;
    }
    return true;
  });
}

bool BoundParameterRows::EveryRowRan() const {
  // A status left at kStatusNotTold counts as run. When SQLite reports 3 of 3 processed the result
  // is true, while 2 of 3 gives false.
  return processed == status.size() && std::ranges::none_of(status, [](SQLUSMALLINT rowStatus) {
           return rowStatus == SQL_PARAM_ERROR || rowStatus == SQL_PARAM_UNUSED;
         });
}

short BindParameterRows(void* statement, std::span<const StatementParameters> rows, BoundParameterRows& bound) {
  const std::size_t count = rows.size();
  // Taken from the first row, which the uniform precondition makes valid.
  const std::size_t columns = rows.front().size();
  const BoundTextEncoding encoding = TextEncodingForBinding();
  // Sized once, so that nothing bound moves afterwards; each column's own
  // arrays are filled before they are bound.
  bound.integers.assign(columns, {});
  bound.texts.assign(columns, {});
  bound.lengths.assign(columns, {});
  // Rows the driver never marks keep this value.
  bound.status.assign(count, kStatusNotTold);
  bound.processed = 0;
  // Set in this order, with each step stopping once one fails.
  SQLRETURN rc = Odbc().setStmtAttr(statement, SQL_ATTR_PARAM_BIND_TYPE, AttributeValue(SQL_PARAM_BIND_BY_COLUMN), 0);
  if (SQL_SUCCEEDED(rc)) rc = Odbc().setStmtAttr(statement, SQL_ATTR_PARAMSET_SIZE, AttributeValue(static_cast<long>(count)), 0);
  if (SQL_SUCCEEDED(rc)) rc = Odbc().setStmtAttr(statement, SQL_ATTR_PARAM_STATUS_PTR, bound.status.data(), 0);
  if (SQL_SUCCEEDED(rc)) rc = Odbc().setStmtAttr(statement, SQL_ATTR_PARAMS_PROCESSED_PTR, &bound.processed, 0);
  for (std::size_t column = 0; column < columns && SQL_SUCCEEDED(rc); ++column) {
    const auto number = static_cast<SQLUSMALLINT>(column + 1);
    // The first row decides the column's type, and uniformity lets std::get succeed for every
    // other row.
    if (std::holds_alternative<std::int32_t>(rows.front()[column])) {
      std::vector<SQLINTEGER>& values = bound.integers[column];
      values.resize(count);
      for (std::size_t row = 0; row < count; ++row) values[row] = std::get<std::int32_t>(rows[row][column]);
      rc = Odbc().bindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values.data(), 0,
                                nullptr);
      continue;
    }
    // Each row's text in a slot as wide as the longest (at least one unit).
    std::vector<std::string> encoded(count);
    // Starting at one unit gives a column of empty texts a one-unit slot. Narrow texts "ab" and
    // "abcd" give a width of 4, an 8-byte block and lengths 2 and 4.
    std::size_t width = encoding.unitBytes;
    for (std::size_t row = 0; row < count; ++row) {
      encoded[row] = EncodeTextForBinding(std::get<std::string>(rows[row][column]));
      width = std::max(width, encoded[row].size());
    }
    std::vector<char>& block = bound.texts[column];
    block.assign(width * count, '\0');
    std::vector<SQLLEN>& lengths = bound.lengths[column];
    lengths.resize(count);
    for (std::size_t row = 0; row < count; ++row) {
      std::memcpy(block.data() + row * width, encoded[row].data(), encoded[row].size());
      lengths[row] = static_cast<SQLLEN>(encoded[row].size());
    }
    rc = Odbc().bindParameter(statement, number, SQL_PARAM_INPUT, encoding.cType, encoding.sqlType,
                              width / encoding.unitBytes, 0, block.data(), static_cast<SQLLEN>(width), lengths.data());
  }
  return rc;
}

void UnbindParameterRows(void* statement) {
  // Return codes are ignored. The pointers into BoundParameterRows are cleared before it can be
  // destroyed, and SQL_RESET_PARAMS then unbinds every array.
  Odbc().setStmtAttr(statement, SQL_ATTR_PARAMSET_SIZE, AttributeValue(1), 0);
  Odbc().setStmtAttr(statement, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
  Odbc().setStmtAttr(statement, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
  Odbc().freeStmt(statement, SQL_RESET_PARAMS);
}

}  // namespace vardocket::odbc
