// What a call on the runner's thread needs: its own copies and a share of the
// session, never the connection object, which an abandoned call may outlive.
#pragma once

#include <memory>
#include <string>

#include "database/database_products.h"
#include "database/odbc/driver_session.h"

namespace vardocket::odbc {

struct CommandContext {
  std::shared_ptr<DriverSession> session;
  const DatabaseProduct* product = &OtherDatabaseProduct();  // never null
  std::string source;
  long commandTimeout = 0;
  bool reusePrepared = false;
};

}  // namespace vardocket::odbc
