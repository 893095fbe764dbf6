// The data-access component that CADODatabase and CADORecordset drive: a
// Connection and a Recordset object offering exactly the operations the tool
// uses, each raising _com_error on failure. The real component talks ODBC; tests
// install a scripted one to check call sequences and produce errors that no real
// server gives on demand.
//
// Objects are held through shared_ptr, the counted references of the component:
// a recordset keeps its connection object alive on its own.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "database/com_error.h"
#include "database/database_products.h"
#include "database/statement_parameters.h"

namespace vardocket::ado {

inline constexpr long adStateClosed = 0;
inline constexpr long adStateOpen = 1;
inline constexpr long adUseClient = 3;
inline constexpr long adOpenStatic = 3;
inline constexpr long adLockOptimistic = 3;
inline constexpr long adCmdUnknown = 8;
inline constexpr long adExecuteNoRecords = 128;
// The component's own defaults, in seconds: how long Open waits for the
// connection, and how long each command waits for its answer. 0 = no limit.
inline constexpr long kDefaultConnectionTimeout = 15;
inline constexpr long kDefaultCommandTimeout = 30;
// The longest limit, in seconds, that every driver can take (they count in
// signed 32-bit milliseconds): about 24.8 days. Longer ones count as this.
inline constexpr long kMaxTimeoutSeconds = 2147483;

class Connection {
 public:
  virtual ~Connection() = default;
  virtual long GetState() = 0;
  // Seconds that the next Open may take, and that each command on the
  // connection may take; 0 = no limit. Set before Open. A negative value
  // raises E_INVALIDARG; one above kMaxTimeoutSeconds counts as that.
  virtual void PutConnectionTimeout(long seconds) = 0;
  virtual void PutCommandTimeout(long seconds) = 0;
  // Returns S_OK or another success code; failures raise _com_error.
  virtual HRESULT Open(const std::string& connectionString, const std::string& userId,
                       const std::string& password, long options) = 0;
  virtual void Close() = 0;
  virtual void PutCursorLocation(long location) = 0;
  // Runs a statement that returns no rows; `recordsAffected` receives the count.
  // `parameters` are the values of the text's `?` placeholders, in order; with
  // none the text runs as it stands.
  virtual void Execute(const std::string& commandText, const StatementParameters& parameters,
                       long& recordsAffected, long options) = 0;
  // Runs the statement once for each row of `rows` (the values of its
  // placeholders, each row alike in number and kinds), in one command where
  // the driver can; `recordsAffected` receives the count for all rows
  // together, or -1 when not every row is known to have run.
  virtual void ExecuteRows(const std::string& commandText, std::span<const StatementParameters> rows,
                           long& recordsAffected) = 0;
  // With reuse on, a statement with parameters stays prepared after it ran
  // and runs again with new values when the same text comes again, until the
  // connection closes: a bulk import runs the same statements for every
  // batch. Off by default; a component without prepared statements ignores
  // it.
  virtual void PutPreparedStatementReuse(bool /*reuse*/) {}
  // The database product the connection is open on, as its driver names it
  // ("PostgreSQL", "MariaDB", "SQLite"...); empty when closed or not known.
  virtual std::string GetDbmsName() { return {}; }
  // What the tool knows of that product (database_products.h): the row
  // chosen once from what the driver reported while connecting; the other
  // row when closed or not known. A component that reports only a name gets
  // the row of that name.
  virtual const DatabaseProduct& GetProduct() { return DatabaseProductOf(GetDbmsName()); }
  // A transaction: after BeginTrans the connection's statements take effect
  // together at CommitTrans, or not at all at RollbackTrans; either ends it
  // and every statement stands on its own again. Only the bulk import uses
  // them. REQUIRES: no transaction is open for BeginTrans, one is for the others.
  virtual void BeginTrans() = 0;
  virtual void CommitTrans() = 0;
  virtual void RollbackTrans() = 0;
};

class Recordset {
 public:
  virtual ~Recordset() = default;
  virtual void PutCursorType(long cursorType) = 0;
  virtual void PutCursorLocation(long location) = 0;
  // `parameters` as for Connection::Execute.
  virtual void Open(const std::string& source, const StatementParameters& parameters,
                    const std::shared_ptr<Connection>& activeConnection, long cursorType, long lockType,
                    long options) = 0;
  // -1 when the count is not known.
  virtual long GetRecordCount() = 0;
  virtual bool IsEOF() = 0;
  virtual void MoveFirst() = 0;
  virtual void MoveNext() = 0;
  // The value of column `index` (from 0) of the current row as text; empty
  // when the value is NULL or could not be read as text. Raises when there is
  // no current row or no such column.
  virtual std::optional<std::string> GetCollect(long index) = 0;
  virtual long GetState() = 0;
  virtual void PutSort(const std::string& criteria) = 0;
  virtual void Close() = 0;
};

class Component {
 public:
  virtual ~Component() = default;
  // Empty when the object cannot be created; creation reports nothing.
  virtual std::shared_ptr<Connection> CreateConnection() noexcept = 0;
  virtual std::shared_ptr<Recordset> CreateRecordset() noexcept = 0;
};

// The object behind a counted reference; a call through a missing object
// raises E_POINTER without error information, as the component's callers know.
template <typename T>
T& Require(const std::shared_ptr<T>& object) {
  if (!object) throw _com_error(kE_POINTER);
  return *object;
}

// The component the tool talks to: the ODBC one (defined with it in odbc/,
// so that this interface knows nothing of its implementation).
Component& DefaultComponent();

// The component in use: DefaultComponent() unless a test has installed another.
Component& GetComponent();

// Installs `component` for the lifetime of this object (tests only).
class ScopedComponentOverride {
 public:
  explicit ScopedComponentOverride(Component& component);
  ~ScopedComponentOverride();
  ScopedComponentOverride(const ScopedComponentOverride&) = delete;
  ScopedComponentOverride& operator=(const ScopedComponentOverride&) = delete;

 private:
  Component* previous;
};

}  // namespace vardocket::ado
