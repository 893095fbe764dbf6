// Proof that the libpq session and an ODBC connection reach the same
// server and the same DOCUMENTS_MNG, before the bulk import sends rows down
// the libpq channel: a standby with the primary's data, another database of
// the same server, or another schema first in the search path would each
// hold a table of that name.
#pragma once

#include <optional>
#include <string>

#include "database/libpq/libpq_session.h"

namespace vardocket {
class CADODatabase;
}

namespace vardocket::libpq {

// nullopt when both channels see the same server (its system identifier,
// where both may read it), the same database, the same DOCUMENTS_MNG (its
// OID) and the same server instance (the ODBC connection's own backend,
// with its start, among the sessions that libpq sees); otherwise one
// sentence saying why not, without any password.
// REQUIRES: both are open; `odbc` reaches PostgreSQL.
std::optional<std::string> ProveSameDatabase(CADODatabase& odbc, Session& session);

}  // namespace vardocket::libpq
