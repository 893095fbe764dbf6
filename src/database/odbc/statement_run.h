// One statement run on a driver session, on the runner's thread: values bound
// to the text's placeholders, the SYSDATE rewrite applied, and with reuse the
// text prepared once and kept on the session for the next values.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "database/odbc/command_context.h"
#include "database/odbc/driver_session.h"
#include "database/statement_parameters.h"

namespace vardocket::odbc {

class BoundParameterRows;

// One statement run: the owner of a new statement, the cancel target and the
// statement that runs, kept together. The cancel target is declared after the
// owner, so it goes first (see CancelTarget).
struct StatementRun {
  explicit StatementRun(const CommandContext& context);
  ~StatementRun();

  // Runs `sql` with `parameters`; false when the driver reported SQL_NO_DATA.
  // `running` is then the statement for the caller to read: a new one, owned
  // by `statement`, or with reuse one of the session's prepared statements,
  // kept there after the call. Raises _com_error on failure.
  bool Start(const std::string& sql, const StatementParameters& parameters);
  // As Start, with every row of `rows` run by one execution
  // (parameter_arrays.h).
  // REQUIRES: ParameterRowsAreUniform(rows).
  bool StartRows(const std::string& sql, std::span<const StatementParameters> rows);
  // After StartRows: whether the driver ran every row, and none failed.
  bool EveryRowRan() const;
  // Leaves a kept statement ready for its next values.
  void Finish();

  const CommandContext& context;
  StatementHandle statement;
  CancelTarget cancelTarget;
  void* running = nullptr;
  std::unique_ptr<BoundParameterRows> rowsBound;  // with StartRows
};

// Runs `sql`, which takes no values, for what it does to the session.
void RunSessionStatement(const CommandContext& context, const std::string& sql);

}  // namespace vardocket::odbc
