// The statements an OdbcConnection runs: each on the runner's thread within
// the command's time limit, on copies of its text and values (a call given
// up on may outlive its caller).
#include "database/odbc/odbc_connection.h"

#include <memory>
#include <vector>

#include "database/odbc/object_state_errors.h"
#include "database/odbc/odbc_diagnostics.h"
#include "database/odbc/odbc_entry_points.h"
#include "database/odbc/odbc_text_calls.h"
#include "database/odbc/parameter_arrays.h"
#include "database/odbc/statement_run.h"

namespace vardocket::odbc {

void OdbcConnection::Execute(const std::string& commandText, const StatementParameters& parameters,
                             long& recordsAffected, long /*options*/) {
  if (!connected) throw ObjectClosedError(kObjectName);
  // Stays -1 ("not available") where a driver leaves the count unset, as
  // PostgreSQL's does after statements that change no rows.
  auto count = std::make_shared<long>(-1);
  RunBounded(commandTimeout, [context = CommandContext{session, product, fallbackSource, commandTimeout,
                                                        reusePrepared},
                              commandText, parameters, count] {
    StatementRun run(context);
    if (!run.Start(commandText, parameters)) {
      // A searched UPDATE or DELETE that matched nothing.
      *count = 0;
      return;
    }
    // The statement has been carried out: a count that cannot be read is
    // "not available", never a failure, which would tell the caller that
    // nothing changed.
    SQLLEN rows = -1;
    if (!SQL_SUCCEEDED(Odbc().rowCount(run.running, &rows))) rows = -1;
    *count = static_cast<long>(rows);
    run.Finish();
  });
  recordsAffected = *count;
}

void OdbcConnection::ExecuteRows(const std::string& commandText, std::span<const StatementParameters> rows,
                                 long& recordsAffected) {
  if (!connected) throw ObjectClosedError(kObjectName);
  if (!ParameterRowsAreUniform(rows)) {
    throw _com_error(kE_INVALIDARG, fallbackSource, "The rows of values differ in number or kind.");
  }
  auto count = std::make_shared<long>(-1);
  RunBounded(commandTimeout, [context = CommandContext{session, product, fallbackSource, commandTimeout,
                                                        reusePrepared},
                              commandText, copies = std::vector<StatementParameters>(rows.begin(), rows.end()),
                              count] {
    StatementRun run(context);
    const bool ran = run.StartRows(commandText, copies);
    // Unless every row is known to have run, the count is "not available".
    SQLLEN affected = -1;
    if (!ran) {
      affected = 0;
    } else if (!run.EveryRowRan() || !SQL_SUCCEEDED(Odbc().rowCount(run.running, &affected))) {
      affected = -1;
    }
    *count = static_cast<long>(affected);
    run.Finish();
  });
  recordsAffected = *count;
}

QueryOutcome OdbcConnection::RunQuery(const std::string& query, const StatementParameters& parameters) {
  if (!connected) throw InvalidConnectionError("Recordset");
  auto outcome = std::make_shared<QueryOutcome>();
  RunBounded(commandTimeout, [context = CommandContext{session, product, fallbackSource, commandTimeout,
                                                        reusePrepared},
                              query, parameters, outcome] {
    StatementRun run(context);
    if (!run.Start(query, parameters)) return;
    SQLSMALLINT columns = 0;
    CheckReturn(Odbc().numResultCols(run.running, &columns), HandleKind::kStatement, run.running, context.source);
    if (columns == 0) return;
    outcome->producedResult = true;
    while (CheckReturn(Odbc().fetch(run.running), HandleKind::kStatement, run.running, context.source)) {
      // A value that cannot be read leaves its field empty rather than
      // failing the query: the rows are still counted, and a caller
      // counting them needs no value at all.
      ResultRow& row = outcome->rows.emplace_back(static_cast<std::size_t>(columns));
      for (SQLSMALLINT column = 1; column <= columns; ++column) {
        GetDataText(run.running, static_cast<unsigned short>(column), row[static_cast<std::size_t>(column - 1)]);
      }
    }
    run.Finish();
  });
  return *outcome;
}

}  // namespace vardocket::odbc
