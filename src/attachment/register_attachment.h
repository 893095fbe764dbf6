// The one database change of a run: a rollback deletes the row naming the
// file; otherwise, unless a row with the same file name exists already, the new
// row is inserted.
#pragma once

#include <string>

#include "attachment/attachment_request.h"

namespace vardocket {

class CADODatabase;

// Returns 1 when the file name is registered already, also when the INSERT
// was refused by the unique index because another caller registered the file
// meanwhile; otherwise the number of rows the DELETE or INSERT affected (0
// when it failed). `statement` receives
// the last statement composed, for the caller's failure message.
// Errors raised while the duplicate check counts or closes its rows reach the
// caller as _com_error, before any change is made.
int RegisterAttachment(CADODatabase& database, const AttachmentRequest& request,
                       std::string& statement);

}  // namespace vardocket
