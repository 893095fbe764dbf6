#include "database/odbc/odbc_connection.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "database/odbc/call_timeouts.h"
#include "database/odbc/driver_session.h"
#include "database/odbc/object_state_errors.h"
#include "database/odbc/odbc_connection_string.h"
#include "database/odbc/odbc_diagnostics.h"
#include "database/odbc/odbc_entry_points.h"
#include "database/odbc/odbc_text_calls.h"
#include "database/odbc/session_setup.h"
#include "database/odbc/statement_run.h"

namespace vardocket::odbc {
namespace {

long ValidTimeout(long seconds) {
  if (seconds < 0) {
    throw _com_error(kE_INVALIDARG, kGenericSource, "A time-out cannot be negative.");
  }
  return std::min(seconds, ado::kMaxTimeoutSeconds);
}

}  // namespace

std::shared_ptr<OdbcConnection> OdbcConnection::Create() noexcept {
  try {
    EnvironmentHandle environment = AllocateEnvironment();
    if (!environment) return nullptr;
    ConnectionHandle connection = AllocateConnection(environment);
    if (!connection) return nullptr;
    return std::make_shared<OdbcConnection>(std::move(environment), std::move(connection));
  } catch (...) {
    return nullptr;
  }
}

OdbcConnection::OdbcConnection(EnvironmentHandle environment, ConnectionHandle connection)
    : session(std::make_shared<DriverSession>(std::move(environment), std::move(connection))) {}

// The session goes with its last holder: here, or on the runner's thread when
// an abandoned call still holds it.
OdbcConnection::~OdbcConnection() = default;

long OdbcConnection::GetState() { return connected ? ado::adStateOpen : ado::adStateClosed; }

void OdbcConnection::PutConnectionTimeout(long seconds) { connectionTimeout = ValidTimeout(seconds); }

void OdbcConnection::PutCommandTimeout(long seconds) { commandTimeout = ValidTimeout(seconds); }

HRESULT OdbcConnection::Open(const std::string& connectionString, const std::string& userId,
                             const std::string& password, long /*options*/) {
  if (connected) throw ObjectOpenError(kObjectName);
  RenewSessionIfUnusable();
  timedOut.reset();
  const std::string text = ConnectionTextFor(connectionString, userId, password, connectionTimeout, commandTimeout);
  connectionText = text;
  fallbackSource = SourceBeforeConnecting(connectionString, text);
  dbmsName.clear();
  product = &OtherDatabaseProduct();
  session->AllowCancel(false);
  void* handle = session->connection.Get();
  // Drivers that do not know an attribute refuse it; they are bounded otherwise.
  Odbc().setConnectAttr(handle, SQL_ATTR_LOGIN_TIMEOUT, AttributeValue(connectionTimeout), 0);
  Odbc().setConnectAttr(handle, SQL_ATTR_CONNECTION_TIMEOUT, AttributeValue(commandTimeout), 0);

  auto facts = std::make_shared<SessionFacts>();
  CommandContext context{session, &OtherDatabaseProduct(), fallbackSource, commandTimeout};
  RunBounded(connectionTimeout, [context, text, facts]() mutable {
    void* connection = context.session->connection.Get();
    // SQL_NO_DATA would mean a dialog was cancelled, which cannot happen without a prompt.
    if (!CheckReturn(DriverConnectText(connection, text), HandleKind::kConnection, connection, context.source)) {
      throw _com_error(kE_FAIL);
    }
    try {
      PrepareSession(context, *facts);
    } catch (...) {
      // The error already holds the diagnostics; a half-prepared session is not kept.
      Odbc().disconnect(connection);
      throw;
    }
  }, CallKind::kOpening);
  connected = true;
  if (!facts->driverName.empty()) fallbackSource = facts->driverName;
  dbmsName = facts->dbmsName;
  product = facts->product;
  return kS_OK;
}

void OdbcConnection::Close() {
  if (!connected) throw ObjectClosedError(kObjectName);
  if (inTransaction && !runner->Busy()) {
    // Disconnecting with a transaction open fails on some drivers (SQLSTATE
    // 25000), and the server would keep its locks until the session ends.
    try {
      EndTransaction(SQL_ROLLBACK);
    } catch (const _com_error&) {
      // Disconnecting ends the transaction on the server all the same.
    }
  }
  connected = false;
  inTransaction = false;
  // An abandoned call still uses the connection; it is not touched again,
  // and the session is freed when that call returns, or the process ends.
  if (runner->Busy()) return;
  // Disconnecting frees the connection's statements: the kept ones go first.
  session->prepared.clear();
  void* handle = session->connection.Get();
  const SQLRETURN disconnected = Odbc().disconnect(handle);
  // A session that would not disconnect is given up: the next Open starts
  // on fresh handles.
  if (!SQL_SUCCEEDED(disconnected)) sessionUnusable = true;
  CheckReturn(disconnected, HandleKind::kConnection, handle, fallbackSource);
}

void OdbcConnection::RenewSessionIfUnusable() {
  if (!sessionUnusable && !runner->Busy()) return;
  EnvironmentHandle environment = AllocateEnvironment();
  ConnectionHandle connection = environment ? AllocateConnection(environment) : ConnectionHandle();
  if (!connection) throw _com_error(kE_FAIL, kGenericSource, "No new connection handle could be allocated.");
  // The old session goes with its last holder (an abandoned call, or here).
  session = std::make_shared<DriverSession>(std::move(environment), std::move(connection));
  runner = std::make_unique<BoundedCallRunner>();
  sessionUnusable = false;
}

void OdbcConnection::PutCursorLocation(long /*location*/) {}

void OdbcConnection::PutPreparedStatementReuse(bool reuse) { reusePrepared = reuse; }

std::string OdbcConnection::GetDbmsName() { return connected ? dbmsName : std::string(); }

const DatabaseProduct& OdbcConnection::GetProduct() { return connected ? *product : OtherDatabaseProduct(); }

void OdbcConnection::BeginTrans() {
  if (!connected) throw ObjectClosedError(kObjectName);
  const bool byStatement = product->beginsWriteTransactionByStatement;
  RunBounded(commandTimeout, [context = CommandContext{session, product, fallbackSource, commandTimeout},
                              byStatement] {
    if (byStatement) {
      // Autocommit stays on in the driver: the database itself holds the
      // transaction from here until COMMIT or ROLLBACK.
      RunSessionStatement(context, "BEGIN IMMEDIATE");
      return;
    }
    void* connection = context.session->connection.Get();
    CheckReturn(Odbc().setConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, AttributeValue(SQL_AUTOCOMMIT_OFF), 0),
                HandleKind::kConnection, connection, context.source);
  });
  inTransaction = true;
  transactionByStatement = byStatement;
}

void OdbcConnection::CommitTrans() { EndTransaction(SQL_COMMIT); }

void OdbcConnection::RollbackTrans() { EndTransaction(SQL_ROLLBACK); }

void OdbcConnection::EndTransaction(short completion) {
  if (!connected) throw ObjectClosedError(kObjectName);
  // After a command timed out nothing else is sent, except the rollback that
  // releases what the transaction holds; the connection still takes no
  // other command afterwards.
  std::optional<_com_error> earlierTimeout;
  if (completion == SQL_ROLLBACK && !runner->Busy()) earlierTimeout = std::exchange(timedOut, std::nullopt);
  struct RestoreTimeout {
    std::optional<_com_error>& timedOut;
    std::optional<_com_error>& earlier;
    ~RestoreTimeout() {
      if (earlier && !timedOut) timedOut = std::move(earlier);
    }
  } restore{timedOut, earlierTimeout};
  const bool byStatement = transactionByStatement;
  try {
    RunBounded(commandTimeout, [context = CommandContext{session, product, fallbackSource, commandTimeout},
                                completion, byStatement] {
    if (byStatement) {
      RunSessionStatement(context, completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
      return;
    }
    void* connection = context.session->connection.Get();
    const auto endInDriver = [&] {
      CheckReturn(Odbc().endTran(SQL_HANDLE_DBC, connection, completion), HandleKind::kConnection, connection,
                  context.source);
      // Turned on only once the transaction has ended: switching autocommit on
      // with a transaction open would commit it, also after a failed commit.
      CheckReturn(Odbc().setConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, AttributeValue(SQL_AUTOCOMMIT_ON), 0),
                  HandleKind::kConnection, connection, context.source);
    };
    if (completion == SQL_COMMIT && !context.product->unconfirmedCommitWarning.empty()) {
      // A COMMIT statement, unlike the driver's own end of the transaction,
      // takes a cancel: its wait for a synchronous standby stays within the
      // command's limit. One the standby did not confirm is committed all
      // the same; the driver is brought back to autocommit before that is told.
      try {
        RunSessionStatement(context, "COMMIT");
      } catch (const _com_error& error) {
        if (error.Failure() == DatabaseFailure::kCommitNotConfirmed) endInDriver();
        throw;
      }
    }
    endInDriver();
    });
  } catch (const _com_error& error) {
    if (error.Failure() == DatabaseFailure::kCommitNotConfirmed) {
      inTransaction = false;
      throw;
    }
    // A transaction that may still be open would take in every later
    // statement and lose them all when the session ends: the session ends
    // now instead, which rolls the transaction back on the server.
    if (completion == SQL_ROLLBACK) EndSessionAfterFailedRollback();
    throw;
  }
  inTransaction = false;
}

void OdbcConnection::EndSessionAfterFailedRollback() noexcept {
  connected = false;
  inTransaction = false;
  if (runner->Busy()) return;  // the abandoned call keeps the session; the next Open renews it
  session->prepared.clear();
  if (!SQL_SUCCEEDED(Odbc().disconnect(session->connection.Get()))) sessionUnusable = true;
}

void OdbcConnection::RunBounded(long seconds, std::function<void()> call, CallKind kind) {
  if (timedOut) throw NotSentAfterTimeout(*timedOut);
  const std::shared_ptr<DriverSession> target = session;
  const unsigned long number = session->BeginCall();
  const bool command = kind == CallKind::kCommand;
  const auto started = std::chrono::steady_clock::now();
  const CallReport report =
      runner->Run(seconds, std::move(call), [target, number] { target->CancelRunningStatement(number); });
  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (report.end == CallEnd::kAbandoned) {
    timedOut = AbandonedCallError(seconds, fallbackSource, command);
    throw *timedOut;
  }
  if (!report.error) return;
  try {
    std::rethrow_exception(report.error);
  } catch (const _com_error& raised) {
    const _com_error error = WithPasswordsMasked(raised, connectionText);
    // A commit the standby did not confirm came back late because the
    // runner's cancel ended its wait: it is no time-out, its outcome is known.
    if (error.Failure() != DatabaseFailure::kCommitNotConfirmed &&
        FailedByTimeLimit(error, report.end, seconds, elapsed)) {
      timedOut = AsTimeout(error, command, fallbackSource);
      throw *timedOut;
    }
    throw error;
  }
}

}  // namespace vardocket::odbc
