#include "database/libpq/libpq_session.h"

#include <libpq-fe.h>

#include <map>
#include <memory>

#include "database/connection_string_masking.h"
#include "database/database_products.h"
#include "database/libpq/call_watch.h"
#include "database/libpq/libpq_parameters.h"
#include "database/libpq/libpq_results.h"
#include "database/odbc/sqlstate_map.h"

namespace vardocket::libpq {
namespace {

// The client's cancel comes this long after the server's own time limit,
// which answers first wherever the server still runs.
constexpr int kCancelGraceSeconds = 2;
// PostgreSQL's query_canceled: the statement_timeout or a cancel ended the call.
constexpr std::string_view kQueryCanceled = "57014";

struct ResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

}  // namespace

struct Session::State {
  PGconn* connection = nullptr;
  PGcancel* cancel = nullptr;
  int commandTimeoutSeconds = 0;
  std::string connectionString;  // for masking its passwords in texts
  std::string password;
  SessionError error;
  // Set by the notice receiver: the server committed without waiting for
  // the synchronous standby's confirmation.
  bool standbyWaitCancelled = false;
  // The texts prepared on this connection, each with its statement's name.
  std::map<std::string, std::string, std::less<>> prepared;
  CallWatch watch;

  ~State() { Disconnect(); }

  void Disconnect() {
    prepared.clear();
    if (cancel != nullptr) PQfreeCancel(cancel);
    cancel = nullptr;
    if (connection != nullptr) PQfinish(connection);
    connection = nullptr;
  }

  std::string Masked(std::string text) const {
    return MaskPassword(MaskEchoedPasswords(text, connectionString), password);
  }

  // Keeps what `result` (or, without one, the connection) says went wrong.
  void NoteFailure(const PGresult* result, bool timedOut) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string text = result != nullptr ? PQresultErrorMessage(result) : "";
    if (text.empty() && connection != nullptr) text = PQerrorMessage(connection);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    error.sqlState = state != nullptr ? state : "";
    const bool gone = connection == nullptr || PQstatus(connection) == CONNECTION_BAD;
    if (error.sqlState.empty() && gone) error.sqlState = "08006";
    if (error.sqlState.empty()) error.sqlState = "HY000";
    const odbc::DiagnosticKey key{error.sqlState, 0, "", text};
    error.code = odbc::MapDiagnosticToHresult(key);
    error.failure = gone ? DatabaseFailure::kConnectionLost : odbc::ClassifyDiagnostic(key);
    if (timedOut || error.sqlState == kQueryCanceled) error.code = kTimeoutExpired;
    error.description = Masked(text + " (SQLSTATE " + error.sqlState + ")");
  }

  bool NoteClosed() {
    error = {kInvalidConnection, DatabaseFailure::kConnectionLost, "08003", "the libpq connection is not open"};
    return false;
  }

  // Runs `call` within the command limit; returns its result.
  template <typename Call>
  Result Bounded(Call call, bool& timedOut) {
    watch.Arm(cancel, commandTimeoutSeconds > 0 ? commandTimeoutSeconds + kCancelGraceSeconds : 0);
    Result result(call());
    timedOut = watch.Disarm();
    return result;
  }

  // Sends the simple query `text`, whose last statement is a COPY FROM
  // STDIN, with the rows `writeRows` makes of the one row its query before
  // answered. Returns the first failure, else the COPY's result.
  PGresult* SendRows(const std::string& text, const Session::CopyRowsWriter& writeRows) {
    if (PQsendQuery(connection, text.c_str()) != 1) return nullptr;
    Result outcome;
    std::vector<TextRow> rows;
    while (PGresult* next = PQgetResult(connection)) {
      Result current(next);
      const ExecStatusType status = PQresultStatus(next);
      if (status == PGRES_TUPLES_OK) {
        rows.clear();
        ReadRows(next, rows);
      } else if (status == PGRES_COPY_IN) {
        const auto sink = [this](std::string_view data) {
          return PQputCopyData(connection, data.data(), static_cast<int>(data.size())) == 1;
        };
        const bool sent = rows.size() == 1 && writeRows(rows[0], sink);
        PQputCopyEnd(connection, sent ? nullptr : "the rows could not be made or sent");
      } else if (outcome == nullptr || PQresultStatus(outcome.get()) == PGRES_COMMAND_OK) {
        outcome = std::move(current);
      }
    }
    return outcome.release();
  }

  // Whether `result` has the status `wanted`; notes the failure otherwise.
  bool Check(const Result& result, ExecStatusType wanted, bool timedOut) {
    if (result != nullptr && PQresultStatus(result.get()) == wanted && !timedOut) return true;
    NoteFailure(result.get(), timedOut);
    return false;
  }
};

Session::Session() : state(std::make_unique<State>()) {}

Session::~Session() = default;

bool Session::Open(const std::string& odbcConnectionString, const SessionLimits& limits) {
  Close();
  state->connectionString = odbcConnectionString;
  state->commandTimeoutSeconds = limits.commandTimeoutSeconds;
  std::string reason;
  const std::optional<ConnectionParameters> parameters =
      MakeConnectionParameters(odbcConnectionString, limits.connectionTimeoutSeconds, reason);
  if (!parameters) {
    state->error = {kE_FAIL, DatabaseFailure::kOther, "", reason};
    return false;
  }
  state->password = parameters->password;
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (const auto& [keyword, value] : parameters->keywords) {
    keywords.push_back(keyword.c_str());
    values.push_back(value.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  state->connection = PQconnectdbParams(keywords.data(), values.data(), 0);
  if (state->connection == nullptr || PQstatus(state->connection) != CONNECTION_OK) {
    state->NoteFailure(nullptr, false);
    state->error.failure = DatabaseFailure::kOther;
    if (state->error.sqlState == "08006") state->error.sqlState = "08001";
    state->Disconnect();
    return false;
  }
  PQsetNoticeReceiver(state->connection, ReceiveNotice, &state->standbyWaitCancelled);
  state->cancel = PQgetCancel(state->connection);
  const std::string timeout =
      "SET statement_timeout = " + std::to_string(static_cast<long long>(limits.commandTimeoutSeconds) * 1000);
  if (!Execute(timeout) || (!parameters->connSettings.empty() && !Execute(parameters->connSettings))) {
    state->Disconnect();
    return false;
  }
  // The names query's look-ups through the index whatever the table's
  // size, as on the import's ODBC connection; without it only speed suffers.
  const std::string_view batchSetUp = DatabaseProductOf("PostgreSQL").batchSessionSetUp;
  if (!batchSetUp.empty()) Execute(batchSetUp);
  // Prepared statements keep their first plan (QueryPrepared); servers
  // before 12 have no such setting and plan as they see fit.
  Execute("SET plan_cache_mode = force_generic_plan");
  return true;
}

bool Session::IsOpen() const { return state->connection != nullptr && PQstatus(state->connection) == CONNECTION_OK; }

void Session::Close() { state->Disconnect(); }

bool Session::Query(std::string_view sql, std::vector<TextRow>& rows, const std::optional<std::string>& parameter) {
  rows.clear();
  if (!IsOpen()) return state->NoteClosed();
  const std::string text(sql);
  const char* value = parameter ? parameter->c_str() : nullptr;
  bool timedOut = false;
  const Result result = state->Bounded(
      [&] { return PQexecParams(state->connection, text.c_str(), parameter ? 1 : 0, nullptr, &value, nullptr,
                                nullptr, 0); },
      timedOut);
  if (!state->Check(result, PGRES_TUPLES_OK, timedOut)) return false;
  ReadRows(result.get(), rows);
  return true;
}

bool Session::QueryPrepared(std::string_view sql, std::vector<TextRow>& rows, const std::string& parameter) {
  rows.clear();
  if (!IsOpen()) return state->NoteClosed();
  auto place = state->prepared.find(sql);
  if (place == state->prepared.end()) {
    const std::string name = "vardocket_" + std::to_string(state->prepared.size() + 1);
    const std::string text(sql);
    bool timedOut = false;
    const Result made = state->Bounded(
        [&] { return PQprepare(state->connection, name.c_str(), text.c_str(), 1, nullptr); }, timedOut);
    if (!state->Check(made, PGRES_COMMAND_OK, timedOut)) return false;
    place = state->prepared.emplace(text, name).first;
  }
  const char* value = parameter.c_str();
  bool timedOut = false;
  const Result result = state->Bounded(
      [&] { return PQexecPrepared(state->connection, place->second.c_str(), 1, &value, nullptr, nullptr, 0); },
      timedOut);
  if (!state->Check(result, PGRES_TUPLES_OK, timedOut)) return false;
  ReadRows(result.get(), rows);
  return true;
}

bool Session::Execute(std::string_view sql) {
  if (!IsOpen()) return state->NoteClosed();
  const std::string text(sql);
  bool timedOut = false;
  const Result result = state->Bounded([&] { return PQexec(state->connection, text.c_str()); }, timedOut);
  // Settings made by a query (set_config) answer rows, which nobody reads.
  if (result != nullptr && PQresultStatus(result.get()) == PGRES_TUPLES_OK && !timedOut) return true;
  return state->Check(result, PGRES_COMMAND_OK, timedOut);
}

bool Session::BeginAndCopyIn(std::string_view sql, std::string_view copyStatement, const CopyRowsWriter& writeRows,
                             std::int64_t& rowsStored) {
  rowsStored = -1;
  if (!IsOpen()) return state->NoteClosed();
  // Statements in one text go as one simple query; the first that fails
  // ends it, and the transaction begun stays open until rolled back.
  const std::string text = "BEGIN; " + std::string(sql) + "; " + std::string(copyStatement);
  bool timedOut = false;
  // The whole exchange within one watch: the server's statement_timeout
  // counts from its start as well.
  const Result result = state->Bounded([&] { return state->SendRows(text, writeRows); }, timedOut);
  if (!state->Check(result, PGRES_COMMAND_OK, timedOut)) return false;
  const std::string_view status = PQcmdStatus(result.get());
  const char* count = PQcmdTuples(result.get());
  if (status.starts_with("COPY") && count != nullptr && *count != '\0') rowsStored = std::stoll(count);
  return true;
}

bool Session::Commit() {
  state->standbyWaitCancelled = false;
  if (!IsOpen()) return state->NoteClosed();
  bool timedOut = false;
  const Result result = state->Bounded([&] { return PQexec(state->connection, "COMMIT"); }, timedOut);
  const bool succeeded = result != nullptr && PQresultStatus(result.get()) == PGRES_COMMAND_OK;
  // A COMMIT that the cancel reached in its wait for the standby is stored
  // here and answers success with the warning; one it reached before ends
  // with an error and stored nothing.
  if (succeeded && (state->standbyWaitCancelled || timedOut)) {
    state->error = {kE_FAIL, DatabaseFailure::kCommitNotConfirmed, "01000",
                    "the COMMIT is stored on the primary server, but the synchronous standby has not confirmed it"};
    return false;
  }
  return state->Check(result, PGRES_COMMAND_OK, timedOut);
}

void Session::Rollback() {
  if (!IsOpen()) return;
  bool timedOut = false;
  const Result result = state->Bounded([&] { return PQexec(state->connection, "ROLLBACK"); }, timedOut);
  if (result == nullptr || PQresultStatus(result.get()) != PGRES_COMMAND_OK || timedOut) state->Disconnect();
}

const SessionError& Session::LastError() const { return state->error; }

}  // namespace vardocket::libpq
