// The file an open file database keeps its rows in, which the import must
// never write its report over.
#pragma once

#include <string>

#include "database/ado_database.h"

namespace vardocket {

// The file `database` reached, as the database itself names it (a
// connection through a DSN, or a relative path, included: the row's
// databaseFileQuery); failing that, `connectionString`'s Database value.
// "" where the product keeps no file of its own (DatabaseProduct::fileDatabase).
// REQUIRES: `database` is open.
std::string DatabaseFileOf(CADODatabase& database, const std::string& connectionString);

}  // namespace vardocket
