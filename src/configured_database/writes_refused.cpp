/*
 * Checks whether an open database takes writes. It asks the product's writesRefusedQuery, then
 * checks that the file named by databaseFileQuery and its folder may be written. Either question
 * raising makes the check fail with the error's description.
 */
#include "configured_database/writes_refused.h"

#include "configured_database/first_value.h"
#include "database/ado_component.h"
#include "platform/file_access.h"

namespace vardocket {
Result<Done, std::string> CheckWritesAreTaken(CADODatabase& database) {
  const DatabaseProduct& product = database.GetProduct();
  try {
    if (!product.writesRefusedQuery.empty()) {
      const std::optional<std::string> reason = FirstValue(database, product.writesRefusedQuery);
      // Any nonempty answer is the reason. No row or an empty value means this question finds
      // nothing against writing.
      if (reason && !reason->empty()) return Failure{"The database takes no writes: " + *reason + ".\n"};
    }
    if (!product.databaseFileQuery.empty()) {
      const std::optional<std::string> file = FirstValue(database, product.databaseFileQuery);
      // An empty path is a database in memory or a temporary one: writable.
      if (file && !file->empty() && !MayWriteFileAndFolder(*file)) {
        return Failure{"The database takes no writes: its file " + *file +
                       " or the folder it is in may not be written (a read-only file system, or its permissions).\n"};
      }
    }
  } catch (const _com_error& error) {
    // A refusal of either question ends the check as one failure.
    return Failure{"The database did not say whether it takes writes:\n" + PrintableErrorField(error.Description()) +
                   "\n"};
  }
  return Done{};
}

}  // namespace vardocket
