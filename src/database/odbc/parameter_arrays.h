// Many rows of values for one statement, bound at once: one array per
// placeholder (bound by column), run by a single SQLExecute. A driver that
// executes such arrays in bulk (MariaDB's sends them as one command) then
// inserts thousands of rows for the cost of a few.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "database/odbc/odbc_headers.h"
#include "database/statement_parameters.h"

namespace vardocket::odbc {

// What the driver reads the rows from: one block per placeholder, each
// text in a slot as wide as the column's longest, with its length, and the
// status of each row. It stays in place from BindParameterRows until the
// statement has run.
class BoundParameterRows {
 public:
  BoundParameterRows() = default;
  BoundParameterRows(const BoundParameterRows&) = delete;
  BoundParameterRows& operator=(const BoundParameterRows&) = delete;

  // True when the driver counts every row as processed and reports none
  // failed or left out.
  bool EveryRowRan() const;

 private:
  friend short BindParameterRows(void* statement, std::span<const StatementParameters> rows,
                                 BoundParameterRows& bound);
  std::vector<std::vector<SQLINTEGER>> integers;
  std::vector<std::vector<char>> texts;
  std::vector<std::vector<SQLLEN>> lengths;
  std::vector<SQLUSMALLINT> status;
  SQLULEN processed = 0;
};

// Binds `rows` to the statement's placeholders, column by column, and sets
// the statement to run all of them at once. Returns the first return code
// that is not a success, or the last one.
// REQUIRES: `rows` is not empty; every row has the same number of values,
// and each placeholder's values are all integers or all texts
// (ParameterRowsAreUniform).
short BindParameterRows(void* statement, std::span<const StatementParameters> rows, BoundParameterRows& bound);

bool ParameterRowsAreUniform(std::span<const StatementParameters> rows);

// Sets the statement back to one row of values, as a statement kept for the
// next run expects.
void UnbindParameterRows(void* statement);

}  // namespace vardocket::odbc
