// RegisterTogether for an SQLite file through the SQLite library itself
// (SqliteLibraryConnection) instead of the ODBC connection: the same
// outcomes and failure kinds (TogetherAttempt), the same stored values,
// each row bound to one INSERT prepared once per connection and stepped in
// the batch's transaction.
//
// The transaction takes the write lock when it begins (BEGIN IMMEDIATE), so
// no other writer can store a file between the names look-up and the
// INSERT; an INSERT that meets the unique index all the same still ends as
// RegisterTogether's does. Every row of a batch gets the one SYSDATE that
// the ODBC forms give a batch's single INSERT: the database's local time,
// read once at the start of the transaction.
#pragma once

#include <span>

#include "attachment/attachment_request.h"
#include "attachment/batch_registration.h"
#include "database/ado_database.h"
#include "database/database_products.h"
#include "database/sqlite_library/sqlite_library_connection.h"

namespace vardocket {

// The statements of the batch forms, kept prepared on `library`: made once
// per connection, before its first batch.
class LibraryBatchStatements {
 public:
  // `product`: the database's row, for its SYSDATE.
  LibraryBatchStatements(SqliteLibraryConnection& library, const DatabaseProduct& product);

  SqliteLibraryConnection& library;
  SqliteLibraryConnection::StatementId insert;
  SqliteLibraryConnection::StatementId findName;
  SqliteLibraryConnection::StatementId now;
};

// RegisterTogether's contract (batch_registration.h), on `statements`'
// connection. `database` is the ODBC connection to the same file: an
// error is captured there (CADODatabase::CaptureComError), so that
// BatchFailure::errorText reads as the ODBC forms' does.
// REQUIRES: neither connection has a transaction open; no request is a
// rollback; kInsertFirst only where FileNamesAreUnique.
TogetherAttempt RegisterTogetherThroughLibrary(CADODatabase& database, LibraryBatchStatements& statements,
                                               std::span<const AttachmentRequest> requests,
                                               BatchOrder order = BatchOrder::kNamesFirst);

}  // namespace vardocket
