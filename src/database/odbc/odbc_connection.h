// The Connection object of the ODBC component: one ODBC connection, opened
// with SQLDriverConnect from the connection string as it stands (no prompt),
// in autocommit mode (the bulk import opens transactions of its own with
// BeginTrans). It runs the statements of its own Execute and the
// queries of the component's recordsets; each statement is allocated, run and
// freed within that one call, so none outlives or touches a closed connection.
// Only with PutPreparedStatementReuse(true) (the bulk import) are prepared
// statements kept between calls, and freed before the connection closes;
// never a query on PostgreSQL, which would keep a plan made for other data.
//
// Time limits: Open as a whole (the session's set-up statements included) may
// take ConnectionTimeout seconds, each command CommandTimeout seconds (0 = no
// limit). The drivers are told through the ODBC attributes and, where those do
// not bind them, their own options (driver_timeout_options.h); whatever the
// driver, a BoundedCallRunner runs every limited call and guarantees the limit
// where the driver still waits (it cancels where the driver allows that, then
// stops waiting). A call that ends by a time-out raises kTimeoutExpired with
// the driver's own diagnostics where it gave some; for a command, its text
// adds that the statement's outcome is unknown (the server may have carried
// it out after the limit). After a command has timed out, the connection takes no further
// command: the server's state is unknown, the driver may still be busy with
// the abandoned call, and a second wait for the same lock or the same frozen
// server would double the caller's wait. Later commands raise that time-out
// again at once, without reaching the driver.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/ado_component.h"
#include "database/odbc/bounded_call_runner.h"
#include "database/odbc/odbc_handles.h"

namespace vardocket::odbc {

// One row of a result: each column's value as text, empty for NULL or for a
// value the driver could not give as text.
using ResultRow = std::vector<std::optional<std::string>>;

// What running a query gave: whether it produced a result (a statement
// without result columns produces none) and that result's rows.
struct QueryOutcome {
  bool producedResult = false;
  std::vector<ResultRow> rows;
};

// The handles of one connection and the statement running on it, shared with
// the calls that run on the runner's thread, so that an abandoned call keeps
// them alive until it returns (and frees them there).
struct DriverSession;

class OdbcConnection final : public ado::Connection {
 public:
  // Empty when the driver manager cannot provide the handles.
  static std::shared_ptr<OdbcConnection> Create() noexcept;

  OdbcConnection(EnvironmentHandle environment, ConnectionHandle connection);
  ~OdbcConnection() override;

  long GetState() override;
  void PutConnectionTimeout(long seconds) override;
  void PutCommandTimeout(long seconds) override;
  // S_OK once connected. Right after connecting it learns the database's
  // product (for SYSDATE and the rest of its row) and runs the product's
  // session set-up: on MariaDB/MySQL, STRICT_ALL_TABLES added to the
  // session's sql_mode, so a text the table cannot hold is refused, never
  // changed.
  HRESULT Open(const std::string& connectionString, const std::string& userId, const std::string& password,
               long options) override;
  void Close() override;
  void PutCursorLocation(long location) override;
  // A searched UPDATE or DELETE that matches nothing counts 0 rows.
  void Execute(const std::string& commandText, const StatementParameters& parameters, long& recordsAffected,
               long options) override;
  // All rows bound as arrays and run by one execution (parameter_arrays.h).
  void ExecuteRows(const std::string& commandText, std::span<const StatementParameters> rows,
                   long& recordsAffected) override;

  void PutPreparedStatementReuse(bool reuse) override;
  std::string GetDbmsName() override;
  const DatabaseProduct& GetProduct() override;
  // Autocommit off until CommitTrans or RollbackTrans (SQLEndTran) ends the
  // transaction and turns it on again; each call is bounded like a command.
  // On SQLite the transaction takes the write lock at once (BEGIN IMMEDIATE):
  // one that first reads and then writes would meet another writer with an
  // immediate "database is locked" instead of waiting for its turn.
  // RollbackTrans is sent also after a command timed out, as the first thing
  // on that connection; and Close rolls back a transaction still open. A
  // rollback that fails closes the connection (the server then rolls back).
  void BeginTrans() override;
  void CommitTrans() override;
  void RollbackTrans() override;

  bool IsConnected() const { return connected; }
  // Runs `query` and fetches its rows to the end, counting them.
  // REQUIRES: IsConnected().
  QueryOutcome RunQuery(const std::string& query, const StatementParameters& parameters);

 private:
  // The object named in the errors of a connection in the wrong state.
  static constexpr char kObjectName[] = "Connection";
  enum class CallKind { kOpening, kCommand };
  // Runs `call` under `seconds` on the runner's thread (see
  // BoundedCallRunner) and turns a late or abandoned end into the time-out
  // error, which it keeps in `timedOut`. Every error it lets through has the
  // connection string's passwords masked.
  void RunBounded(long seconds, std::function<void()> call, CallKind kind = CallKind::kCommand);
  // Ends the open transaction with `completion` (SQL_COMMIT or SQL_ROLLBACK)
  // and goes back to autocommit.
  void EndTransaction(short completion);
  // Closes the connection after a rollback failed, so that no later
  // statement runs inside a transaction that may still be open.
  void EndSessionAfterFailedRollback() noexcept;
  // Gives up a session that an abandoned call still holds, or that could not
  // be disconnected, for fresh handles: the connection can be opened again.
  void RenewSessionIfUnusable();

  std::shared_ptr<DriverSession> session;
  // Replaced together with the session when that is given up: an abandoned
  // call keeps the old runner's thread busy until it returns.
  std::unique_ptr<BoundedCallRunner> runner = std::make_unique<BoundedCallRunner>();
  // The string handed to the driver, whose passwords errors must not show.
  std::string connectionText;
  bool connected = false;
  // A transaction is open (BeginTrans succeeded, no Commit/Rollback since);
  // `transactionByStatement` when it was begun by a statement (SQLite).
  bool inTransaction = false;
  bool transactionByStatement = false;
  // The session failed to disconnect and is not used again.
  bool sessionUnusable = false;
  long connectionTimeout = ado::kDefaultConnectionTimeout;
  long commandTimeout = ado::kDefaultCommandTimeout;
  bool reusePrepared = false;
  std::string dbmsName;  // SQL_DBMS_NAME as the driver reported it
  // The product row chosen while connecting; never null.
  const DatabaseProduct* product = &OtherDatabaseProduct();
  // Names the reporting component when a diagnostic carries no tag: the
  // driver's name once connected, the connection string's driver before.
  std::string fallbackSource;
  // The error of the command that timed out; later commands raise it again.
  std::optional<_com_error> timedOut;
};

}  // namespace vardocket::odbc
