#include "database/odbc/unconfirmed_commit.h"

#include <algorithm>

#include "database/odbc/odbc_diagnostics.h"
#include "database/odbc/odbc_headers.h"

namespace vardocket::odbc {
namespace {

constexpr char kNotConfirmed[] =
    "\nThe change is stored on the primary server, but the synchronous standby has not confirmed it: it may be "
    "lost if the primary fails before the standby has it. Look the file up before calling again.";

[[noreturn]] void RaiseNotConfirmed(const std::vector<DiagnosticRecord>& records, const std::string& source) {
  const _com_error warning = MakeOdbcError(records, source);
  _com_error error(kE_FAIL, warning.Source().value_or(source), warning.Description().value_or("") + kNotConfirmed);
  error.SetFailure(DatabaseFailure::kCommitNotConfirmed);
  throw error;
}

}  // namespace

bool CheckStatementReturn(const CommandContext& context, short returnCode, void* statement) {
  const bool done = CheckReturn(returnCode, HandleKind::kStatement, statement, context.source);
  const std::string_view marker = context.product->unconfirmedCommitWarning;
  if (returnCode != SQL_SUCCESS_WITH_INFO || marker.empty()) return done;
  const std::vector<DiagnosticRecord> records = ReadDiagnostics(HandleKind::kStatement, statement);
  if (records.empty()) return done;
  const bool said = std::ranges::any_of(records, [marker](const DiagnosticRecord& record) {
    return record.message.find(marker) != std::string::npos;
  });
  // The server takes a cancel that reaches a statement before its commit as
  // a failure; one that it answers with a success and a warning reached the
  // wait for the standby.
  if (said || context.session->CurrentCallCancelled()) RaiseNotConfirmed(records, context.source);
  return done;
}

}  // namespace vardocket::odbc
