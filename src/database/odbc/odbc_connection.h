// The Connection object of the ODBC component: one ODBC connection, opened
// with SQLDriverConnect from the connection string as it stands (no prompt),
// in autocommit mode. It runs the statements of its own Execute and the
// queries of the component's recordsets; each statement is allocated, run and
// freed within that one call, so none outlives or touches a closed connection.
#pragma once

#include <memory>
#include <string>

#include "database/ado_component.h"
#include "database/odbc/odbc_handles.h"

namespace vardocket::odbc {

// What running a query gave: whether it produced a result (a statement
// without result columns produces none) and how many rows that result held.
struct QueryOutcome {
  bool producedResult = false;
  long rowCount = 0;
};

class OdbcConnection final : public ado::Connection {
 public:
  // Empty when the driver manager cannot provide the handles.
  static std::shared_ptr<OdbcConnection> Create() noexcept;

  OdbcConnection(EnvironmentHandle environment, ConnectionHandle connection) noexcept;
  ~OdbcConnection() override = default;

  long GetState() override;
  // S_OK once connected. Right after connecting it learns the database's
  // name (for SYSDATE) and, on MariaDB/MySQL, adds STRICT_ALL_TABLES to the
  // session's sql_mode, so a text the table cannot hold is refused, never
  // changed.
  HRESULT Open(const std::string& connectionString, const std::string& userId, const std::string& password,
               long options) override;
  void Close() override;
  void PutCursorLocation(long location) override;
  // A searched UPDATE or DELETE that matches nothing counts 0 rows.
  void Execute(const std::string& commandText, const StatementParameters& parameters, long& recordsAffected,
               long options) override;

  bool IsConnected() const { return connected; }
  // Runs `query` and fetches its rows to the end, counting them.
  // REQUIRES: IsConnected().
  QueryOutcome RunQuery(const std::string& query, const StatementParameters& parameters);

 private:
  // Runs `sql` after the SYSDATE rewrite; false when the driver reported
  // SQL_NO_DATA. With parameters the text is prepared and the values bound
  // to its placeholders; without, it runs directly, in one round trip. The
  // statement stays in `statement` for the caller to read.
  bool RunStatement(const std::string& sql, const StatementParameters& parameters, StatementHandle& statement);
  void PrepareSession();
  std::string ReadInfoText(unsigned short infoType);

  // Declared in this order so that the connection handle goes before its environment.
  EnvironmentHandle environment;
  ConnectionHandle connection;
  bool connected = false;
  long cursorLocation = 2;  // adUseServer, the component's default
  std::string dbmsName;     // SQL_DBMS_NAME, such as "MariaDB"
  // Names the reporting component when a diagnostic carries no tag: the
  // driver's name once connected, the connection string's driver before.
  std::string fallbackSource;
};

}  // namespace vardocket::odbc
