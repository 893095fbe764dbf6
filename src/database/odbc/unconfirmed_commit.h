// A commit that a server carried out on its own while its wait for a
// synchronous standby was cancelled (by the tool at the command's limit, or
// by an administrator) comes back as a success with a warning. It is stored
// on the primary and may be lost with it: no plain success, so it is raised
// as an error of its own kind (DatabaseFailure::kCommitNotConfirmed).
#pragma once

#include "database/odbc/command_context.h"

namespace vardocket::odbc {

// What a statement's return code means: as CheckReturn, and after a success
// with a warning on a product whose commits wait for a standby
// (DatabaseProduct::unconfirmedCommitWarning), raises the unconfirmed commit
// when the warning says so or follows a cancel of the statement.
bool CheckStatementReturn(const CommandContext& context, short returnCode, void* statement);

}  // namespace vardocket::odbc
