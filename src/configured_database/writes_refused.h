// Whether an open database takes writes: a connection to a standby in
// recovery, to a read-only server, to a cluster node that is not ready or
// to a database file on a read-only mount opens like any other, and only
// the first change fails.
#pragma once

#include <string>

#include "database/ado_database.h"
#include "database/result.h"

namespace vardocket {

// Done when `database` takes writes now, or when its product gives the tool
// no way to ask; otherwise why not, as a sentence for people. A question
// the database refuses to answer is told with its error.
// REQUIRES: `database` is open.
Result<Done, std::string> CheckWritesAreTaken(CADODatabase& database);

}  // namespace vardocket
