// CADODatabase owns the one connection through which the tool talks to the
// database. Open and Execute catch the component's errors, keep a last-error
// text naming the connection string and the error, and return false; closing
// and state checks let errors through to the caller.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "database/ado_component.h"

namespace vardocket {

class CADODatabase {
 public:
  CADODatabase();
  virtual ~CADODatabase();
  CADODatabase(const CADODatabase&) = delete;
  CADODatabase& operator=(const CADODatabase&) = delete;

  void SetConnectionString(const std::string& text);
  // A counted reference of the caller's own; empty when there is no object.
  std::shared_ptr<ado::Connection> GetConnection() const;
  // Seconds that Open may take, and that each statement may take; 0 = no
  // limit. They reach the connection at the next Open.
  void SetConnectionTimeout(long seconds);
  void SetCommandTimeout(long seconds);
  long GetConnectionTimeout() const { return connectionTimeout; }
  long GetCommandTimeout() const { return commandTimeout; }
  // The stored connection string, password and all: for a second connection
  // to the same database, never for showing.
  const std::string& GetConnectionString() const { return connectionString; }

  bool IsOpen();
  // Opens the stored connection string. True exactly when the component
  // answered S_OK; a failure is kept as the last-error text.
  bool Open();
  void Close();
  // `parameters` are the values of the `?` placeholders in `sql`, in order.
  bool Execute(const std::string& sql, const StatementParameters& parameters = {});
  // `sql` once for each row of values, as Connection::ExecuteRows;
  // GetRecordsAffected then tells the rows of all of them together (-1: not
  // known for every row).
  bool ExecuteRows(const std::string& sql, std::span<const StatementParameters> rows);
  int GetRecordsAffected() const;
  // See ado::Connection::PutPreparedStatementReuse.
  void SetPreparedStatementReuse(bool reuse);
  // See ado::Connection::GetDbmsName; empty without a connection object.
  std::string GetDbmsName() const;
  // See ado::Connection::GetProduct; the other row without a connection object.
  const DatabaseProduct& GetProduct() const;
  // A transaction on the connection (ado::Connection::BeginTrans). Each
  // returns false with the last-error text set when the component failed.
  bool BeginTrans();
  bool CommitTrans();
  bool RollbackTrans();
  std::string GetLastErrorString() const;
  // The HRESULT of the last captured error; S_OK before any.
  HRESULT GetLastErrorCode() const;
  // What the last captured error means for its statement; kOther before any.
  DatabaseFailure GetLastFailure() const { return lastFailure; }
  void CaptureComError(const _com_error& error);

 private:
  bool RunTransactionCall(void (ado::Connection::*call)());
  // Runs `command` on the connection for the rows it affects, which it
  // writes to its second argument; keeps the error as Execute does.
  bool RunCommand(const std::function<void(ado::Connection&, long&)>& command);

  std::shared_ptr<ado::Connection> connection;
  std::string connectionString;
  std::string lastError;
  HRESULT lastErrorCode = kS_OK;
  DatabaseFailure lastFailure = DatabaseFailure::kOther;
  int recordsAffected = 0;
  long connectionTimeout = ado::kDefaultConnectionTimeout;
  long commandTimeout = ado::kDefaultCommandTimeout;
};

}  // namespace vardocket
