// One value asked of an open database, for the questions both programs ask
// of the product's row (database_products.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "database/ado_database.h"

namespace vardocket {

// The first value that `query` answers; nullopt when it answers none. A
// question the database refuses is told with its error, raised as the
// _com_error the component raised.
std::optional<std::string> FirstValue(CADODatabase& database, std::string_view query);

}  // namespace vardocket
