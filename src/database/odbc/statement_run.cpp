#include "database/odbc/statement_run.h"

#include <climits>
#include <string_view>
#include <utility>

#include "database/com_error.h"
#include "database/odbc/odbc_diagnostics.h"
#include "database/odbc/odbc_entry_points.h"
#include "database/odbc/odbc_text_calls.h"
#include "database/odbc/odbc_types.h"
#include "database/odbc/parameter_arrays.h"
#include "database/odbc/sysdate_rewrite.h"
#include "database/odbc/unconfirmed_commit.h"

namespace vardocket::odbc {
namespace {

// CheckReturn of a call that has no "no data" outcome of its own: a driver
// that answers SQL_NO_DATA there has not done it, and going on would run a
// statement on values it never took (or on the ones of its last run).
void RequireDone(short returnCode, HandleKind kind, void* handle, std::string_view source, const char* what) {
  if (!CheckReturn(returnCode, kind, handle, source)) {
    throw _com_error(kE_FAIL, std::string(source), std::string("The driver did not ") + what + ".");
  }
}

// A statement on the connected `connection`, with escape-clause scanning off
// where the driver allows it, so that statement texts reach the database as
// given. Raises _com_error with the connection's diagnostics on failure;
// `fallbackSource` names the component when a diagnostic carries no tag.
StatementHandle AllocateStatement(const ConnectionHandle& connection, std::string_view fallbackSource) {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  RequireDone(Odbc().allocHandle(SQL_HANDLE_STMT, connection.Get(), &raw), HandleKind::kConnection,
              connection.Get(), fallbackSource, "allocate a statement");
  StatementHandle statement(raw);
  // Escape clauses ({fn ...}, {d ...}) are never used by the tool, and a
  // driver that scans for them might touch a text inside a literal. Drivers
  // that cannot switch the scan off (SQLite: IM001) do not rewrite literals,
  // so that refusal is not an error.
  Odbc().setStmtAttr(raw, SQL_ATTR_NOSCAN, AttributeValue(SQL_NOSCAN_ON), 0);
  return statement;
}

// A statement for one run, with the command's limit where the driver keeps one.
StatementHandle NewStatement(const CommandContext& context) {
  StatementHandle fresh = AllocateStatement(context.session->connection, context.source);
  if (context.commandTimeout > 0) {
    // Drivers that cannot keep a limit say so (MariaDB: 01S02) and are
    // bounded otherwise; the refusal is no error.
    Odbc().setStmtAttr(fresh.Get(), SQL_ATTR_QUERY_TIMEOUT, AttributeValue(context.commandTimeout), 0);
  }
  return fresh;
}

// Runs `sql` after the SYSDATE rewrite; false when the driver reported
// SQL_NO_DATA. Values are bound to the text's placeholders before it runs.
// A text run once goes directly with its values, in one round trip (MariaDB's
// driver sends both together; a prepare of its own would cost one more);
// with reuse the text is prepared once and kept for the next values. `running`
// receives the statement for the caller to read: a new one, owned by
// `statement`, or with reuse one of the session's prepared statements, kept
// there after the call (its cursor closed before each run).
// `bind` binds the values to the statement it is given, into buffers that
// outlive the call; `hasValues` tells whether there are any.
template <typename Bind>
bool RunStatement(const CommandContext& context, const std::string& sql, bool hasValues, Bind bind,
                  StatementHandle& statement, void*& running, CancelTarget& cancelTarget) {
  const bool reuse = context.reusePrepared && hasValues;
  auto& prepared = context.session->prepared;
  // Kept by the text as given, so a kept statement is not rewritten again.
  auto kept = reuse ? prepared.find(sql) : prepared.end();
  std::string text;  // what is sent; a kept statement has it already
  if (kept != prepared.end()) {
    running = kept->second.Get();
    Odbc().freeStmt(running, SQL_CLOSE);
  } else {
    text = RewriteSysdate(sql, *context.product);
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
      throw _com_error(kE_INVALIDARG, context.source, "The statement text is too long.");
    }
    statement = NewStatement(context);
    running = statement.Get();
  }
  cancelTarget.Watch(running);
  if (!reuse) {
    if (hasValues) {
      RequireDone(bind(running), HandleKind::kStatement, running, context.source, "take the statement's values");
    }
    return CheckStatementReturn(context, ExecDirectText(running, text), running);
  }
  if (kept == prepared.end()) {
    RequireDone(PrepareText(running, text), HandleKind::kStatement, running, context.source, "prepare the statement");
    prepared.emplace(sql, std::move(statement));
  }
  try {
    RequireDone(bind(running), HandleKind::kStatement, running, context.source, "take the statement's values");
    return CheckStatementReturn(context, Odbc().execute(running), running);
  } catch (...) {
    // A statement that failed is prepared anew next time, in case the
    // failure left it unusable; the caller still reads it until it returns.
    auto failed = prepared.find(sql);
    if (failed != prepared.end()) {
      statement = std::move(failed->second);
      prepared.erase(failed);
    }
    throw;
  }
}

// Closes the cursor of a kept statement, so that it holds no locks between runs.
void CloseKeptCursor(const StatementHandle& owned, void* running) {
  if (!owned && running != nullptr) Odbc().freeStmt(running, SQL_CLOSE);
}

}  // namespace

bool StatementRun::Start(const std::string& sql, const StatementParameters& parameters) {
  BoundParameters bound;
  return RunStatement(
      context, sql, !parameters.empty(),
      [&](void* target) { return BindParameters(target, parameters, bound); }, statement, running, cancelTarget);
}

bool StatementRun::StartRows(const std::string& sql, std::span<const StatementParameters> rows) {
  rowsBound = std::make_unique<BoundParameterRows>();
  return RunStatement(
      context, sql, true, [&](void* target) { return BindParameterRows(target, rows, *rowsBound); }, statement,
      running, cancelTarget);
}

bool StatementRun::EveryRowRan() const { return rowsBound && rowsBound->EveryRowRan(); }

void StatementRun::Finish() {
  // A kept statement runs one row of values next time.
  if (rowsBound && !statement && running != nullptr) UnbindParameterRows(running);
  CloseKeptCursor(statement, running);
}

StatementRun::StatementRun(const CommandContext& context) : context(context), cancelTarget(*context.session) {}

StatementRun::~StatementRun() = default;

void RunSessionStatement(const CommandContext& context, const std::string& sql) {
  StatementRun(context).Start(sql, {});
}

}  // namespace vardocket::odbc
