// A connection through PostgreSQL's own client library, for what the ODBC
// driver cannot carry: COPY ... FROM STDIN for the bulk import's rows. It is
// made from the same settings as the ODBC connection (libpq_parameters.h)
// and used only once ProveSameDatabase has shown that both reach the same
// server and table.
//
// Every call is bounded by the command limit: the server's own
// statement_timeout, and a cancel sent from here when no answer came in
// time. A COMMIT whose wait for the synchronous standby was cancelled
// succeeds with a warning; it fails here as kCommitNotConfirmed.
// No text this gives ever shows the password.
//
// One session belongs to one thread; the libpq connection is its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/com_error.h"
#include "database/libpq/libpq_results.h"

namespace vardocket::libpq {

// What the last failing call met.
struct SessionError {
  HRESULT code = kS_OK;
  DatabaseFailure failure = DatabaseFailure::kOther;
  std::string sqlState;     // "" when the server gave none
  std::string description;  // the server's or libpq's text, then its SQLSTATE
};

struct SessionLimits {
  int connectionTimeoutSeconds = 15;  // 0: none
  int commandTimeoutSeconds = 30;     // 0: none
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects as `odbcConnectionString` says and runs its ConnSettings. On
  // failure returns false with LastError() saying why.
  bool Open(const std::string& odbcConnectionString, const SessionLimits& limits);
  bool IsOpen() const;
  void Close();

  // Runs `sql`, every row of its last result into `rows` (values as text,
  // nullopt for NULL); `parameter`, when given, is $1 as text.
  bool Query(std::string_view sql, std::vector<TextRow>& rows,
             const std::optional<std::string>& parameter = std::nullopt);
  // As Query with one parameter, the statement prepared once per
  // connection and planned once, whatever the parameter: a plan made for an
  // array of thousands of values, value by value, costs as much as the
  // look-ups it plans.
  bool QueryPrepared(std::string_view sql, std::vector<TextRow>& rows, const std::string& parameter);
  bool Execute(std::string_view sql);
  // Takes a chunk of COPY data; false when it could not be sent.
  using CopyDataSink = std::function<bool(std::string_view data)>;
  // Gives the rows made of a query's row to the sink, chunk by chunk; false
  // when it could not make them all or the sink refused one.
  using CopyRowsWriter = std::function<bool(const TextRow& queried, const CopyDataSink& sink)>;
  // Begins a transaction, runs the query `sql` and then `copyStatement`
  // (COPY ... FROM STDIN) with the rows, in COPY's text form, that
  // `writeRows` makes of the query's one row: one exchange with the server,
  // each chunk of rows sent as soon as it is made. `rowsStored` gets the
  // count the server reports. On failure a transaction may be left open:
  // Rollback.
  bool BeginAndCopyIn(std::string_view sql, std::string_view copyStatement, const CopyRowsWriter& writeRows,
                      std::int64_t& rowsStored);
  // Fails with kCommitNotConfirmed when the server committed without its
  // synchronous standby's confirmation, and with kTimeoutExpired when no
  // answer came within the limit (the outcome then not known).
  bool Commit();
  // Rolls back whatever is open; a connection that cannot is closed.
  void Rollback();

  const SessionError& LastError() const;

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace vardocket::libpq
