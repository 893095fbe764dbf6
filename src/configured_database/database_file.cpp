/*
 * Finds the file a file database keeps its rows in. It asks the product's databaseFileQuery, falls
 * back to the connection string's Database value, and gives "" for products that keep no file.
 */
#include "configured_database/database_file.h"

#include <optional>

#include "configured_database/first_value.h"
#include "database/connection_string_pairs.h"

namespace vardocket {

std::string DatabaseFileOf(CADODatabase& database, const std::string& connectionString) {
  const DatabaseProduct& product = database.GetProduct();
  if (!product.fileDatabase) return {};
  try {
    if (!product.databaseFileQuery.empty()) {
      const std::optional<std::string> file = FirstValue(database, product.databaseFileQuery);
      if (file && !file->empty()) return *file;
    }
  } catch (const _com_error&) {
    // A library that does not answer it: the connection string says.
  }
  // A query that raises, answers nothing or answers "" all end here.
  return FindConnectionStringValue(connectionString, "Database").value_or("");
}

}  // namespace vardocket
