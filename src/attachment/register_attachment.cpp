#include "attachment/register_attachment.h"

#include <memory>

#include "attachment/attachment_statements.h"
#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "settings/messages.h"

namespace vardocket {
namespace {

constexpr int kOpenAsQuery = 1;

// Rows already naming the file; a check that cannot run counts as none, and the
// INSERT then finds out for itself. Errors while counting or closing go up.
int CountRegisteredRows(CADODatabase& database, const std::string& selectStatement) {
  CADORecordset recordset(database);
  int rows = 0;
  if (recordset.Open(selectStatement, kOpenAsQuery)) rows = recordset.GetRecordCount();
  recordset.Close();
  return rows;
}

}  // namespace

int RegisterAttachment(CADODatabase& database, const AttachmentRequest& request,
                       std::string& statement) {
  const std::string entityCode =
      ComposeEntityCode(request.docType, request.docNumber, request.lineNumber);
  if (request.rollback) {
    statement = ComposeDeleteStatement(request, entityCode);
  } else {
    statement = ComposeSelectStatement(request.fileName);
    if (CountRegisteredRows(database, statement) > 0) {
      LogDetailed("File Already Exists in Quary:" + statement + "\n");
      return 1;
    }
    statement = ComposeInsertStatement(request, entityCode);
  }
  LogDetailed("Quary:" + statement + "\n");
  database.Execute(statement);
  return database.GetRecordsAffected();
}

}  // namespace vardocket
