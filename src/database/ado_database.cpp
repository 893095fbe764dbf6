/*
 * Wraps one shared connection object from the component, keeping the connection string, the
 * timeouts, the last captured error and the row count of the last command. Open pushes the
 * timeouts onto the connection and then opens it. Execute and ExecuteRows both run through
 * RunCommand, and the three transaction calls run through RunTransactionCall. Each of these
 * catches the component's errors and hands them to CaptureComError, which keeps the code, the
 * failure kind and a text with the passwords masked.
 */
#include "database/ado_database.h"

#include <string>

#include "database/connection_string_masking.h"

namespace vardocket {

CADODatabase::CADODatabase() : connection(ado::GetComponent().CreateConnection()) {}

CADODatabase::~CADODatabase() {
  // A destructor must not throw; a connection that fails to close is given up,
  // and the server ends the session when the process goes.
  try {
    Close();
  } catch (const _com_error&) {
  }
}

void CADODatabase::SetConnectionString(const std::string& text) { connectionString = text; }

std::shared_ptr<ado::Connection> CADODatabase::GetConnection() const { return connection; }

void CADODatabase::SetConnectionTimeout(long seconds) { connectionTimeout = seconds; }

void CADODatabase::SetCommandTimeout(long seconds) { commandTimeout = seconds; }

// No connection object counts as closed; an error from GetState is not caught here.
bool CADODatabase::IsOpen() { return connection && connection->GetState() != ado::adStateClosed; }

bool CADODatabase::Open() {
  // Closing an open connection first is outside the handler: its errors reach the caller.
  if (IsOpen()) Close();
  try {
    ado::Connection& target = ado::Require(connection);
    target.PutConnectionTimeout(connectionTimeout);
    target.PutCommandTimeout(commandTimeout);
    // An answer other than kS_OK returns false without capturing an error, so the last-error text
    // stays whatever an earlier failure left.
    return target.Open(connectionString, "", "", 0) == kS_OK;
  } catch (const _com_error& error) {
    CaptureComError(error);
    return false;
  }
}

void CADODatabase::Close() {
  // A closed connection is left alone; errors from the component's Close reach the caller, and the
  // destructor swallows them.
  if (IsOpen()) connection->Close();
}

bool CADODatabase::Execute(const std::string& sql, const StatementParameters& parameters) {
  // The affected count is written through the reference; adExecuteNoRecords tells the component
  // the statement returns no rows.
  return RunCommand([&](ado::Connection& target, long& affected) {
    target.Execute(sql, parameters, affected, ado::adExecuteNoRecords);
  });
}

bool CADODatabase::ExecuteRows(const std::string& sql, std::span<const StatementParameters> rows) {
  return RunCommand([&](ado::Connection& target, long& affected) { target.ExecuteRows(sql, rows, affected); });
}

bool CADODatabase::RunCommand(const std::function<void(ado::Connection&, long&)>& command) {
  // Reset before the attempt, so a failed command reports 0 rather than the count of an earlier
  // one.
  recordsAffected = 0;
  try {
    ado::Connection& target = ado::Require(connection);
    // Set again before every command, whatever state the connection was left in.
    target.PutCursorLocation(ado::adUseClient);
    long affected = 0;
    command(target, affected);
    // The component's long is narrowed to int, so -1 ("not known") passes through unchanged.
    recordsAffected = static_cast<int>(affected);
    return true;
  } catch (const _com_error& error) {
    CaptureComError(error);
    return false;
  }
}

void CADODatabase::SetPreparedStatementReuse(bool reuse) {
  if (connection) connection->PutPreparedStatementReuse(reuse);
}

std::string CADODatabase::GetDbmsName() const { return connection ? connection->GetDbmsName() : std::string(); }

const DatabaseProduct& CADODatabase::GetProduct() const {
  return connection ? connection->GetProduct() : OtherDatabaseProduct();
}

bool CADODatabase::BeginTrans() { return RunTransactionCall(&ado::Connection::BeginTrans); }

bool CADODatabase::CommitTrans() { return RunTransactionCall(&ado::Connection::CommitTrans); }

bool CADODatabase::RollbackTrans() { return RunTransactionCall(&ado::Connection::RollbackTrans); }

// Taking a member pointer lets Begin, Commit and Rollback share one error path.
bool CADODatabase::RunTransactionCall(void (ado::Connection::*call)()) {
  try {
    (ado::Require(connection).*call)();
    return true;
  } catch (const _com_error& error) {
    CaptureComError(error);
    return false;
  }
}

int CADODatabase::GetRecordsAffected() const { return recordsAffected; }

std::string CADODatabase::GetLastErrorString() const { return lastError; }

HRESULT CADODatabase::GetLastErrorCode() const { return lastErrorCode; }

void CADODatabase::CaptureComError(const _com_error& error) {
  lastErrorCode = error.Error();
  lastFailure = error.Failure();
  const std::string meaning = error.ErrorMessage();
  // A driver's texts may echo parts of the connection string, password included.
  const std::string source = MaskEchoedPasswords(PrintableErrorField(error.Source()), connectionString);
  const std::string description = MaskEchoedPasswords(PrintableErrorField(error.Description()), connectionString);
  // With a string "Driver=x;PWD=s", the first line reads "Driver=x;PWD=****", and the code's
  // meaning is added without masking.
  lastError = "Connection String = " + MaskConnectionPasswords(connectionString) + "\n" +
              "CADODataBase Error\n\tCode = " + FormatErrorCode(error.Error()) + "\n\tCode meaning = " + meaning +
              "\n\tSource = " + source + "\n\tDescription = " + description + "\n";
}

}  // namespace vardocket
