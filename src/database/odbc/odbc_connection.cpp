#include "database/odbc/odbc_connection.h"

#include "database/odbc/odbc_entry_points.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "database/connection_string_masking.h"
#include "database/connection_string_pairs.h"
#include "database/odbc/driver_timeout_options.h"
#include "database/odbc/object_state_errors.h"
#include "database/odbc/odbc_diagnostics.h"
#include "database/odbc/odbc_text_calls.h"
#include "database/odbc/sysdate_rewrite.h"
#include "platform/ascii_text.h"

namespace vardocket::odbc {

struct DriverSession {
  DriverSession(EnvironmentHandle environment, ConnectionHandle connection)
      : environment(std::move(environment)), connection(std::move(connection)) {}

  // Starts bounded call number `call`; a cancel meant for an earlier one then
  // leaves the connection alone.
  unsigned long BeginCall() {
    const std::lock_guard lock(mutex);
    return ++callNumber;
  }

  // Cancels the statement of bounded call number `call`, if it is still
  // running and the driver allows that while the call runs. Runs on a thread
  // of its own and may block there (a frozen server does not answer it).
  void CancelRunningStatement(unsigned long call) {
    std::unique_lock lock(mutex);
    if (!cancelAllowed || runningStatement == nullptr || call != callNumber) return;
    void* statement = runningStatement;
    cancelling = true;
    lock.unlock();
    Odbc().cancel(statement);
    lock.lock();
    cancelling = false;
    cancelEnded.notify_all();
  }

  // Declared in this order so that the connection handle goes before its environment.
  EnvironmentHandle environment;
  ConnectionHandle connection;
  // Prepared statements kept for reuse, by their text (PutPreparedStatementReuse).
  // Used only by the one call running at a time; declared after the
  // connection, so they go before it.
  std::map<std::string, StatementHandle> prepared;
  std::mutex mutex;
  std::condition_variable cancelEnded;
  void* runningStatement = nullptr;
  bool cancelling = false;
  // Whether the connected driver takes SQLCancel while a call runs on the
  // statement (CancelsRunningCalls); not before it has said who it is.
  bool cancelAllowed = false;
  unsigned long callNumber = 0;
};

namespace {

constexpr char kObjectName[] = "Connection";
// Names the reporting component when neither the diagnostic nor the
// connection string tells which driver spoke.
constexpr char kGenericSource[] = "ODBC";
// How much earlier than its limit a driver's own timer may fire (timers round
// to their own ticks) and still count as the limit.
constexpr std::chrono::milliseconds kLimitTolerance{250};

std::string SourceBeforeConnecting(const std::string& connectionString) {
  std::string name = FindConnectionStringValue(connectionString, "DRIVER").value_or("");
  if (name.empty()) name = FindConnectionStringValue(connectionString, "DSN").value_or("");
  return name.empty() ? kGenericSource : name;
}

// A value for a connection string, braced so that ';' and '}' in it survive.
std::string Braced(const std::string& value) {
  std::string braced = "{";
  for (char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  return braced + "}";
}

bool IsMariaDbOrMySql(const std::string& dbmsName) {
  return EqualsIgnoringAsciiCase(dbmsName, "MariaDB") || EqualsIgnoringAsciiCase(dbmsName, "MySQL");
}

long ValidTimeout(long seconds) {
  if (seconds < 0) {
    throw _com_error(kE_INVALIDARG, kGenericSource, "A time-out cannot be negative.");
  }
  return std::min(seconds, ado::kMaxTimeoutSeconds);
}

SQLPOINTER AttributeValue(long value) { return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(value)); }

// Said of a command that ran out of time: the server may have carried it out
// all the same (an INSERT may have stored its row) and only its answer came
// too late, or never.
constexpr char kOutcomeUnknown[] =
    "\nThe statement's outcome is unknown: the database may have carried it out all the same.";

// The error of a call that ran out of time: the driver's own diagnostics when
// it gave some, under the time-out code; for a command, with the note that
// its outcome is unknown (`source` then names the driver where the error
// names nobody).
_com_error AsTimeout(const _com_error& error, bool command, const std::string& source) {
  if (!error.Source() && !error.Description()) {
    if (!command) return _com_error(kTimeoutExpired);
    return _com_error(kTimeoutExpired, source, std::string(kOutcomeUnknown).substr(1));
  }
  return _com_error(kTimeoutExpired, error.Source().value_or(""),
                    error.Description().value_or("") + (command ? kOutcomeUnknown : ""));
}

// The error of a call that the driver did not give back in time.
_com_error AbandonedCallError(long seconds, const std::string& source, bool command) {
  return _com_error(kTimeoutExpired, source,
                    "Timeout expired: the driver did not answer within " + std::to_string(seconds) +
                        " s (SQLSTATE HYT00, native error 0)" + (command ? kOutcomeUnknown : ""));
}

// `error` with every password value of `connectionText` masked where its
// texts repeat one (a driver's message may quote the string it was given).
_com_error WithPasswordsMasked(const _com_error& error, const std::string& connectionText) {
  if (!error.Source() && !error.Description()) return error;
  const auto masked = [&](const std::optional<std::string>& field) {
    return field ? std::optional<std::string>(MaskEchoedPasswords(*field, connectionText)) : std::nullopt;
  };
  const std::optional<std::string> source = masked(error.Source());
  const std::optional<std::string> description = masked(error.Description());
  if (source == error.Source() && description == error.Description()) return error;
  return _com_error(error.Error(), source.value_or(""), description.value_or(""));
}

// A command refused because an earlier one timed out.
_com_error NotSentAfterTimeout(const _com_error& timeout) {
  return _com_error(timeout.Error(), timeout.Source().value_or(""),
                    timeout.Description().value_or("") +
                        "\nNot sent: an earlier command on this connection timed out.");
}

// Makes a statement the one that DriverSession::CancelRunningStatement
// cancels, for this object's lifetime. Declared after the statement's owner,
// so it goes first: its destructor waits for a cancel in progress, and the
// statement is never freed under SQLCancel.
class CancelTarget {
 public:
  explicit CancelTarget(DriverSession& session) : session(session) {}
  ~CancelTarget() {
    std::unique_lock lock(session.mutex);
    session.runningStatement = nullptr;
    session.cancelEnded.wait(lock, [&] { return !session.cancelling; });
  }
  CancelTarget(const CancelTarget&) = delete;
  CancelTarget& operator=(const CancelTarget&) = delete;

  void Watch(void* statement) {
    const std::lock_guard lock(session.mutex);
    session.runningStatement = statement;
  }

 private:
  DriverSession& session;
};

// PostgreSQL plans a statement kept prepared once for any values after its
// fifth run, when that plan looks no dearer than the ones made for the
// values. A query first run while its table was small then keeps reading the
// whole table once the table has grown; a query run anew is planned for its
// table as it is.
bool KeepsGenericPlans(std::string_view dbmsName) { return EqualsIgnoringAsciiCase(dbmsName, "PostgreSQL"); }

// SQLite gives a transaction that reads first and then writes no wait for
// another writer's lock: it answers "database is locked" at once, to avoid a
// deadlock between two such transactions. A transaction that takes the write
// lock when it begins waits for it like any single statement.
bool BeginsWriteTransactionByStatement(std::string_view dbmsName) {
  return EqualsIgnoringAsciiCase(dbmsName, "SQLite");
}

// What a call on the runner's thread needs: its own copies and a share of the
// session, never the connection object, which an abandoned call may outlive.
struct CommandContext {
  std::shared_ptr<DriverSession> session;
  std::string dbmsName;
  std::string source;
  long commandTimeout = 0;
  bool reusePrepared = false;
};

// CheckReturn of a call that has no "no data" outcome of its own: a driver
// that answers SQL_NO_DATA there has not done it, and going on would run a
// statement on values it never took (or on the ones of its last run).
void RequireDone(short returnCode, HandleKind kind, void* handle, std::string_view source, const char* what) {
  if (!CheckReturn(returnCode, kind, handle, source)) {
    throw _com_error(kE_FAIL, std::string(source), std::string("The driver did not ") + what + ".");
  }
}

// A statement on the connected `connection`, with escape-clause scanning off
// where the driver allows it, so that statement texts reach the database as
// given. Raises _com_error with the connection's diagnostics on failure;
// `fallbackSource` names the component when a diagnostic carries no tag.
StatementHandle AllocateStatement(const ConnectionHandle& connection, std::string_view fallbackSource) {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  RequireDone(Odbc().allocHandle(SQL_HANDLE_STMT, connection.Get(), &raw), HandleKind::Connection,
              connection.Get(), fallbackSource, "allocate a statement");
  StatementHandle statement(raw);
  // Escape clauses ({fn ...}, {d ...}) are never used by the tool, and a
  // driver that scans for them might touch a text inside a literal. Drivers
  // that cannot switch the scan off (SQLite: IM001) do not rewrite literals,
  // so that refusal is not an error.
  Odbc().setStmtAttr(raw, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_NOSCAN_ON)), 0);
  return statement;
}

// Runs `sql` after the SYSDATE rewrite; false when the driver reported
// SQL_NO_DATA. Values are bound to the text's placeholders before it runs.
// A text run once goes directly with its values, in one round trip (MariaDB's
// driver sends both together; a prepare of its own would cost one more);
// with reuse the text is prepared once and kept for the next values. `running`
// receives the statement for the caller to read: a new one, owned by
// `statement`, or with reuse one of the session's prepared statements, kept
// there after the call (its cursor closed before each run).
bool RunStatement(const CommandContext& context, const std::string& sql, const StatementParameters& parameters,
                  StatementHandle& statement, void*& running, CancelTarget& cancelTarget) {
  auto newStatement = [&]() {
    StatementHandle fresh = AllocateStatement(context.session->connection, context.source);
    if (context.commandTimeout > 0) {
      // Drivers that cannot keep a limit say so (MariaDB: 01S02) and are
      // bounded otherwise; the refusal is no error.
      Odbc().setStmtAttr(fresh.Get(), SQL_ATTR_QUERY_TIMEOUT, AttributeValue(context.commandTimeout), 0);
    }
    return fresh;
  };
  const bool reuse = context.reusePrepared && !parameters.empty();
  auto& prepared = context.session->prepared;
  // Kept by the text as given, so a kept statement is not rewritten again.
  auto kept = reuse ? prepared.find(sql) : prepared.end();
  std::string text;  // what is sent; a kept statement has it already
  if (kept != prepared.end()) {
    running = kept->second.Get();
    Odbc().freeStmt(running, SQL_CLOSE);
  } else {
    text = RewriteSysdate(sql, context.dbmsName);
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
      throw _com_error(kE_INVALIDARG, context.source, "The statement text is too long.");
    }
    statement = newStatement();
    running = statement.Get();
  }
  cancelTarget.Watch(running);
  if (!reuse) {
    BoundParameters bound;
    if (!parameters.empty()) {
      RequireDone(BindParameters(running, parameters, bound), HandleKind::Statement, running, context.source,
                  "take the statement's values");
    }
    return CheckReturn(ExecDirectText(running, text), HandleKind::Statement, running, context.source);
  }
  if (kept == prepared.end()) {
    RequireDone(PrepareText(running, text), HandleKind::Statement, running, context.source, "prepare the statement");
    prepared.emplace(sql, std::move(statement));
  }
  try {
    BoundParameters bound;
    RequireDone(BindParameters(running, parameters, bound), HandleKind::Statement, running, context.source,
                "take the statement's values");
    return CheckReturn(Odbc().execute(running), HandleKind::Statement, running, context.source);
  } catch (...) {
    // A statement that failed is prepared anew next time, in case the
    // failure left it unusable; the caller still reads it until it returns.
    auto failed = prepared.find(sql);
    if (failed != prepared.end()) {
      statement = std::move(failed->second);
      prepared.erase(failed);
    }
    throw;
  }
}

// Closes the cursor of a kept statement, so that it holds no locks between runs.
void CloseKeptCursor(const StatementHandle& owned, void* running) {
  if (!owned && running != nullptr) Odbc().freeStmt(running, SQL_CLOSE);
}

// One statement run on the runner's thread: the owner of a new statement,
// the cancel target and the statement that runs, kept together. The cancel
// target is declared after the owner, so it goes first (see CancelTarget).
struct StatementRun {
  explicit StatementRun(const CommandContext& context) : context(context), cancelTarget(*context.session) {}

  // RunStatement of `sql` with `parameters`.
  bool Start(const std::string& sql, const StatementParameters& parameters) {
    return RunStatement(context, sql, parameters, statement, running, cancelTarget);
  }
  // Leaves a kept statement ready for its next values.
  void Finish() { CloseKeptCursor(statement, running); }

  const CommandContext& context;
  StatementHandle statement;
  CancelTarget cancelTarget;
  void* running = nullptr;
};

void RunSessionStatement(const CommandContext& context, const std::string& sql) {
  StatementRun(context).Start(sql, {});
}

std::string ReadInfoText(const CommandContext& context, unsigned short infoType) {
  std::string value;
  void* connection = context.session->connection.Get();
  CheckReturn(GetInfoText(connection, infoType, value), HandleKind::Connection, connection, context.source);
  return value;
}

struct SessionFacts {
  std::string driverName;
  std::string dbmsName;
};

// REQUIRES: the session is connected. `context.dbmsName` is filled here.
void PrepareSession(CommandContext& context, SessionFacts& facts) {
  void* connection = context.session->connection.Get();
  facts.driverName = ReadInfoText(context, SQL_DRIVER_NAME);
  if (!facts.driverName.empty()) context.source = facts.driverName;
  facts.dbmsName = context.dbmsName = ReadInfoText(context, SQL_DBMS_NAME);
  {
    const std::lock_guard lock(context.session->mutex);
    context.session->cancelAllowed =
        CancelsRunningCalls(ConnectedDriverFamily(facts.dbmsName, facts.driverName));
  }
  // Every statement stands on its own: no transaction is ever left open.
  // Drivers start in autocommit mode; asking first spares the round trip
  // some of them make to set it again.
  SQLULEN autocommit = SQL_AUTOCOMMIT_OFF;
  const SQLRETURN read = Odbc().getConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
  if (!SQL_SUCCEEDED(read) || autocommit != SQL_AUTOCOMMIT_ON) {
    CheckReturn(Odbc().setConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, AttributeValue(SQL_AUTOCOMMIT_ON), 0),
                HandleKind::Connection, connection, context.source);
  }
  if (IsMariaDbOrMySql(context.dbmsName)) {
    // Without strict mode a server configured leniently would cut a text too
    // long for its column, or turn bytes it cannot store into '?', and call
    // that a success: strict mode makes it refuse instead. The rest of the
    // server's mode stays: texts arrive as bound values, which no mode
    // (backslash escapes, ANSI_QUOTES) reads as SQL.
    RunSessionStatement(context,
                        "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'STRICT_ALL_TABLES')");
  }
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
  std::string text = connectionString;
  // Given ones take precedence over the string's own, as later keys do.
  if (!userId.empty()) text += ";UID=" + Braced(userId);
  if (!password.empty()) text += ";PWD=" + Braced(password);
  text = WithDriverTimeoutOptions(text, connectionTimeout, commandTimeout);
  connectionText = text;
  // The DRIVER value of a string of odd shape may run on into a password.
  fallbackSource = MaskEchoedPasswords(SourceBeforeConnecting(connectionString), text);
  dbmsName.clear();
  {
    const std::lock_guard lock(session->mutex);
    session->cancelAllowed = false;
  }
  void* handle = session->connection.Get();
  // Drivers that do not know an attribute refuse it; they are bounded otherwise.
  Odbc().setConnectAttr(handle, SQL_ATTR_LOGIN_TIMEOUT, AttributeValue(connectionTimeout), 0);
  Odbc().setConnectAttr(handle, SQL_ATTR_CONNECTION_TIMEOUT, AttributeValue(commandTimeout), 0);

  auto facts = std::make_shared<SessionFacts>();
  CommandContext context{session, "", fallbackSource, commandTimeout};
  RunBounded(connectionTimeout, [context, text, facts]() mutable {
    void* connection = context.session->connection.Get();
    // SQL_NO_DATA would mean a dialog was cancelled, which cannot happen without a prompt.
    if (!CheckReturn(DriverConnectText(connection, text), HandleKind::Connection, connection, context.source)) {
      throw _com_error(kE_FAIL);
    }
    try {
      PrepareSession(context, *facts);
    } catch (...) {
      // The error already holds the diagnostics; a half-prepared session is not kept.
      Odbc().disconnect(connection);
      throw;
    }
  }, CallKind::Opening);
  connected = true;
  if (!facts->driverName.empty()) fallbackSource = facts->driverName;
  dbmsName = facts->dbmsName;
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
  CheckReturn(disconnected, HandleKind::Connection, handle, fallbackSource);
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

void OdbcConnection::Execute(const std::string& commandText, const StatementParameters& parameters,
                             long& recordsAffected, long /*options*/) {
  if (!connected) throw ObjectClosedError(kObjectName);
  // Stays -1 ("not available") where a driver leaves the count unset, as
  // PostgreSQL's does after statements that change no rows.
  auto count = std::make_shared<long>(-1);
  RunBounded(commandTimeout, [context = CommandContext{session, dbmsName, fallbackSource, commandTimeout,
                                                        reusePrepared},
                              commandText, parameters, count] {
    StatementRun run(context);
    if (!run.Start(commandText, parameters)) {
      // A searched UPDATE or DELETE that matched nothing.
      *count = 0;
      return;
    }
    // The statement has been carried out: a count that cannot be read is
    // "not available", never a failure, which would tell the caller that
    // nothing changed.
    SQLLEN rows = -1;
    if (!SQL_SUCCEEDED(Odbc().rowCount(run.running, &rows))) rows = -1;
    *count = static_cast<long>(rows);
    run.Finish();
  });
  recordsAffected = *count;
}

QueryOutcome OdbcConnection::RunQuery(const std::string& query, const StatementParameters& parameters) {
  if (!connected) throw InvalidConnectionError("Recordset");
  auto outcome = std::make_shared<QueryOutcome>();
  RunBounded(commandTimeout, [context = CommandContext{session, dbmsName, fallbackSource, commandTimeout,
                                                        reusePrepared && !KeepsGenericPlans(dbmsName)},
                              query, parameters, outcome] {
    StatementRun run(context);
    if (!run.Start(query, parameters)) return;
    SQLSMALLINT columns = 0;
    CheckReturn(Odbc().numResultCols(run.running, &columns), HandleKind::Statement, run.running, context.source);
    if (columns == 0) return;
    outcome->producedResult = true;
    while (CheckReturn(Odbc().fetch(run.running), HandleKind::Statement, run.running, context.source)) {
      // A value that cannot be read leaves its field empty rather than
      // failing the query: the rows are still counted, and a caller
      // counting them needs no value at all.
      ResultRow& row = outcome->rows.emplace_back(static_cast<std::size_t>(columns));
      for (SQLSMALLINT column = 1; column <= columns; ++column) {
        GetDataText(run.running, static_cast<unsigned short>(column), row[static_cast<std::size_t>(column - 1)]);
      }
    }
    run.Finish();
  });
  return *outcome;
}

void OdbcConnection::PutPreparedStatementReuse(bool reuse) { reusePrepared = reuse; }

std::string OdbcConnection::GetDbmsName() { return connected ? dbmsName : std::string(); }

void OdbcConnection::BeginTrans() {
  if (!connected) throw ObjectClosedError(kObjectName);
  const bool byStatement = BeginsWriteTransactionByStatement(dbmsName);
  RunBounded(commandTimeout, [context = CommandContext{session, dbmsName, fallbackSource, commandTimeout},
                              byStatement] {
    if (byStatement) {
      // Autocommit stays on in the driver: the database itself holds the
      // transaction from here until COMMIT or ROLLBACK.
      RunSessionStatement(context, "BEGIN IMMEDIATE");
      return;
    }
    void* connection = context.session->connection.Get();
    CheckReturn(Odbc().setConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, AttributeValue(SQL_AUTOCOMMIT_OFF), 0),
                HandleKind::Connection, connection, context.source);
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
    RunBounded(commandTimeout, [context = CommandContext{session, dbmsName, fallbackSource, commandTimeout},
                                completion, byStatement] {
    if (byStatement) {
      RunSessionStatement(context, completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
      return;
    }
    void* connection = context.session->connection.Get();
    CheckReturn(Odbc().endTran(SQL_HANDLE_DBC, connection, completion), HandleKind::Connection, connection,
                context.source);
    // Turned on only once the transaction has ended: switching autocommit on
    // with a transaction open would commit it, also after a failed commit.
    CheckReturn(Odbc().setConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, AttributeValue(SQL_AUTOCOMMIT_ON), 0),
                HandleKind::Connection, connection, context.source);
    });
  } catch (const _com_error&) {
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
  const bool command = kind == CallKind::Command;
  const auto started = std::chrono::steady_clock::now();
  CallReport report =
      runner->Run(seconds, std::move(call), [target, number] { target->CancelRunningStatement(number); });
  // A driver that ends its own wait (its options are the first line) reports
  // a lost link or a busy database right at the limit, or a moment before it
  // by its own clock; a failure that late is the time-out.
  if (seconds > 0 && report.error &&
      std::chrono::steady_clock::now() - started >= std::chrono::seconds(seconds) - kLimitTolerance) {
    report.end = CallEnd::Late;
  }
  if (report.end == CallEnd::Abandoned) {
    timedOut = AbandonedCallError(seconds, fallbackSource, command);
    throw *timedOut;
  }
  if (!report.error) return;
  try {
    std::rethrow_exception(report.error);
  } catch (const _com_error& raised) {
    const _com_error error = WithPasswordsMasked(raised, connectionText);
    if (report.end == CallEnd::Late || error.Error() == kTimeoutExpired) {
      timedOut = AsTimeout(error, command, fallbackSource);
      throw *timedOut;
    }
    throw error;
  }
}

}  // namespace vardocket::odbc
