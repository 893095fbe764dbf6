#include "configured_database/writes_refused.h"

#include "database/ado_component.h"
#include "platform/file_access.h"

namespace vardocket {
namespace {

// The first value that `query` answers; nullopt when it answers none.
// The component's own recordset, rather than CADORecordset, which keeps no
// error: a question the database refuses is told with its error, raised.
std::optional<std::string> FirstValue(CADODatabase& database, std::string_view query) {
  const std::shared_ptr<ado::Recordset> rows = ado::GetComponent().CreateRecordset();
  ado::Recordset& target = ado::Require(rows);
  target.Open(std::string(query), {}, database.GetConnection(), ado::adOpenStatic, ado::adLockOptimistic,
              ado::adCmdUnknown);
  std::optional<std::string> value;
  if (!target.IsEOF()) value = target.GetCollect(0);
  target.Close();
  return value;
}

}  // namespace

std::optional<std::string> WhyWritesAreRefused(CADODatabase& database) {
  const DatabaseProduct& product = database.GetProduct();
  try {
    if (!product.writesRefusedQuery.empty()) {
      const std::optional<std::string> reason = FirstValue(database, product.writesRefusedQuery);
      if (reason && !reason->empty()) return "The database takes no writes: " + *reason + ".\n";
    }
    if (!product.databaseFileQuery.empty()) {
      const std::optional<std::string> file = FirstValue(database, product.databaseFileQuery);
      // An empty path is a database in memory or a temporary one: writable.
      if (file && !file->empty() && !MayWriteFileAndFolder(*file)) {
        return "The database takes no writes: its file " + *file +
               " or the folder it is in may not be written (a read-only file system, or its permissions).\n";
      }
    }
  } catch (const _com_error& error) {
    return "The database did not say whether it takes writes:\n" + PrintableErrorField(error.Description()) + "\n";
  }
  return std::nullopt;
}

}  // namespace vardocket
