// A second way into the SQLite database file that an ODBC connection has
// open: the SQLite library itself, for the bulk import's rows. The SQLite3
// ODBC driver prepares a statement again at each execution, so a batch
// through it has to travel as one JSON document that the library then takes
// apart again; here one INSERT is prepared once per connection and each row
// is bound to it and stepped.
//
// The connection is made only for a file proven to be the one the ODBC
// connection opened (FindOdbcDatabaseFile, then OpenSqliteLibrary): same
// file identity, not merely the same name. It waits for another writer's
// lock as long as the command time-out allows, and reports every failure as
// the _com_error the ODBC component raises for the same SQLite result, so
// that callers treat both ways alike.
//
// The connection owns its database handle and its kept statements; it is
// used by one thread at a time and never shared with the ODBC connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "database/com_error.h"
#include "platform/file_identity.h"

namespace vardocket {

class CADODatabase;

// The database file an ODBC connection opened, what lay at its path when it
// was asked, and how that connection makes its commits durable.
struct SqliteDatabaseFile {
  std::string path;
  std::optional<FileFacts> file;
  // The ODBC connection's PRAGMA synchronous (0 to 3); the driver sets its
  // own, which the library's connection takes too, so that a batch is as
  // durable, and as costly to commit, whichever way it went.
  std::optional<int> synchronous;
};

// The main database file of `database`'s SQLite connection, asked through
// that connection (the product row's databaseFileQuery), with the file's
// identity taken at once. No value for a product that is no file database,
// an in-memory or temporary database (no path), or a query that fails.
std::optional<SqliteDatabaseFile> FindOdbcDatabaseFile(CADODatabase& database);

// A value bound to a kept statement's `?`: a number, or a text passed as
// its bytes. A text must outlive the Step that binds it.
using SqliteLibraryValue = std::variant<std::int32_t, std::string_view>;

class SqliteLibraryConnection {
 public:
  // Names a statement kept prepared for the connection's life.
  using StatementId = std::size_t;

  ~SqliteLibraryConnection();
  SqliteLibraryConnection(const SqliteLibraryConnection&) = delete;
  SqliteLibraryConnection& operator=(const SqliteLibraryConnection&) = delete;

  // Registers `sql` to be prepared at its first Step and then kept.
  StatementId Keep(std::string sql);

  // Runs `sql` once, unprepared (BEGIN IMMEDIATE, COMMIT, ROLLBACK).
  // False with LastError() when it fails.
  bool Execute(const std::string& sql);

  // Runs the kept statement `id` with `values` bound to its placeholders in
  // order, to its end; hands the first column of each result row to `row`
  // as text (no value for NULL). False with LastError() when it fails.
  bool Step(StatementId id, std::span<const SqliteLibraryValue> values,
            const std::function<void(std::optional<std::string_view>)>& row = {});

  // Rows changed by the last INSERT, UPDATE or DELETE that Step ran.
  int Changes() const;
  // Whether a transaction is open (a failure may have ended it already).
  bool InTransaction() const;
  // Ends an open transaction by a rollback; nothing when none is open.
  void RollbackIfOpen();

  // The error of the last failing call, as the ODBC component reports the
  // same SQLite result: its HRESULT, source "SQLite", the library's text.
  const _com_error& LastError() const { return lastError; }
  // Whether the last failing call was refused by a unique index (or primary
  // key), rather than any other rule.
  bool LastErrorWasUniqueRefusal() const { return lastUniqueRefusal; }

 private:
  friend std::unique_ptr<SqliteLibraryConnection> OpenSqliteLibrary(const SqliteDatabaseFile&, long,
                                                                   std::string&);
  struct Handles;
  explicit SqliteLibraryConnection(std::unique_ptr<Handles> handles);
  bool Fail(int resultCode);

  std::unique_ptr<Handles> handles;
  _com_error lastError{kS_OK};
  bool lastUniqueRefusal = false;
};

// Opens `target.path` with the SQLite library for reading and writing
// (never creating it), waiting up to `commandTimeoutSeconds` (0: no limit)
// for another writer's lock at each statement. Refuses, with `whyNot` set,
// a file whose identity is not `target.file`'s: a file that was replaced
// at that path since the ODBC connection opened its own, or that cannot be
// told apart. REQUIRES: `target.file` was taken right after the ODBC
// connection opened (FindOdbcDatabaseFile).
std::unique_ptr<SqliteLibraryConnection> OpenSqliteLibrary(const SqliteDatabaseFile& target,
                                                           long commandTimeoutSeconds, std::string& whyNot);

}  // namespace vardocket
