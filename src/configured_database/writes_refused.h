// Whether an open database takes writes: a connection to a standby in
// recovery, to a read-only server, to a cluster node that is not ready or
// to a database file on a read-only mount opens like any other, and only
// the first change fails.
#pragma once

#include <optional>
#include <string>

#include "database/ado_database.h"

namespace vardocket {

// Why `database` takes no writes now, as a sentence for people; nullopt
// when it takes them, or when its product gives the tool no way to ask.
// A question the database refuses to answer is told with its error.
// REQUIRES: `database` is open.
std::optional<std::string> WhyWritesAreRefused(CADODatabase& database);

}  // namespace vardocket
