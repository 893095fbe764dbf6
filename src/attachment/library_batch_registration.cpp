#include "attachment/library_batch_registration.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "attachment/attachment_statements.h"
#include "attachment/batch_names.h"
#include "attachment/statement_builder.h"

namespace vardocket {
namespace {

using statement_text::kInsertColumns;
using statement_text::kTableName;

using Outcomes = std::vector<RegistrationOutcome>;
using Step = Result<Done, BatchFailure>;

class LibraryAttempt {
 public:
  LibraryAttempt(CADODatabase& database, LibraryBatchStatements& statements,
                 std::span<const AttachmentRequest> requests)
      : database(database), library(statements.library), statements(statements), names(requests) {}

  TogetherAttempt Run(BatchOrder order) { return RunTogetherInOrder(*this, order); }

 private:
  template <typename Way>
  friend TogetherAttempt vardocket::RunTogetherInOrder(Way& way, BatchOrder order);

  // Every distinct file inserted in one transaction, as if none were in the
  // table.
  Result<Outcomes, BatchFailure> InsertAll() {
    if (Step begun = Begin(); !begun) return Failure{begun.Error()};
    Outcomes outcomes = names.Outcomes(registered, added);
    return Committed(std::move(outcomes), InsertAdded());
  }

  // The names looked up, then the INSERT of the rest, in one transaction.
  Result<Outcomes, BatchFailure> NamesFirst() {
    if (Step begun = Begin(); !begun) return Failure{begun.Error()};
    Step step = Done{};
    for (std::size_t name = 0; name < names.Distinct().size() && step; ++name) step = FindRegistered(name);
    Outcomes outcomes;
    if (step) {
      outcomes = names.Outcomes(registered, added);
      step = InsertAdded();
    }
    return Committed(std::move(outcomes), std::move(step));
  }

  // `outcomes` once the open transaction commits after `step`; else the
  // transaction rolled back and why.
  Result<Outcomes, BatchFailure> Committed(Outcomes outcomes, Step step) {
    if (step) {
      if (library.Execute("COMMIT")) return outcomes;
      step = Failure{Met(BatchFailureKind::kCommitInDoubt)};
    }
    library.RollbackIfOpen();
    return Failure{step.Error()};
  }

  // Takes the write lock (waiting for another writer within the command
  // time-out) and reads the transaction's SYSDATE.
  Step Begin() {
    if (!library.Execute("BEGIN IMMEDIATE")) return Failure{Met(BatchFailureKind::kStatementFailed)};
    now.clear();
    bool read = false;
    const bool ran = library.Step(statements.now, {}, [&](std::optional<std::string_view> value) {
      read = value.has_value();
      if (read) now = *value;
    });
    if (ran && read) return Done{};
    // A time that cannot be read is left to the one-by-one way, which
    // reads it itself.
    Step failed = Failure{ran ? JudgedFailure(BatchFailureKind::kUnfit) : Met(BatchFailureKind::kStatementFailed)};
    library.RollbackIfOpen();
    return failed;
  }

  // Whether the table holds the `name`th distinct file, byte for byte; a
  // row for any other name means the table compares names loosely.
  Step FindRegistered(std::size_t name) {
    const std::string& fileName = names.Distinct()[name]->fileName;
    const std::array<SqliteLibraryValue, 1> values = {std::string_view(fileName)};
    bool loose = false;
    const bool ran = library.Step(statements.findName, values, [&](std::optional<std::string_view> stored) {
      if (stored != std::string_view(fileName)) loose = true;
      else registered[name] = anyRegistered = true;
    });
    if (!ran) return Failure{Met(BatchFailureKind::kStatementFailed)};
    if (loose) return Failure{JudgedFailure(BatchFailureKind::kLooseNames)};
    return Done{};
  }

  Step InsertAdded() {
    for (const AttachmentRequest* request : added) {
      const std::string entityCode = ComposeEntityCode(request->docType, request->docNumber, request->lineNumber);
      // In the order of the INSERT's columns.
      const std::array<SqliteLibraryValue, 7> values = {
          request->firmCode,         request->docType, std::string_view(entityCode),
          std::string_view(request->fileName), std::string_view(request->userName), std::string_view(now),
          std::string_view(request->description)};
      // A refusal by any rule is told as the ODBC forms tell it (the code
      // alone says no more): the batch goes again, names first, and then one
      // request at a time, each ending as its own call does.
      if (!library.Step(statements.insert, values)) {
        BatchFailure failure = Met(BatchFailureKind::kStatementFailed);
        if (failure.errorCode == kIntegrityViolation) failure.kind = BatchFailureKind::kAnotherWriter;
        return Failure{std::move(failure)};
      }
      // A count other than one row (a trigger's doing) is not taken for granted.
      if (library.Changes() != 1) return Failure{JudgedFailure(BatchFailureKind::kUnfit)};
    }
    return Done{};
  }

  // What the call that just failed met, as `kind`, kept before a rollback
  // can change it; captured on the ODBC connection, so that it reads as the
  // ODBC forms' failures do.
  BatchFailure Met(BatchFailureKind kind) {
    database.CaptureComError(library.LastError());
    return {kind, database.GetLastFailure(), database.GetLastErrorCode(), database.GetLastErrorString()};
  }

  CADODatabase& database;
  SqliteLibraryConnection& library;
  LibraryBatchStatements& statements;
  BatchNames names;
  std::string now;  // the transaction's SYSDATE
  std::vector<bool> registered;  // by place in names.Distinct(): the table holds the name
  bool anyRegistered = false;
  std::vector<const AttachmentRequest*> added;  // the requests to insert
};

}  // namespace

LibraryBatchStatements::LibraryBatchStatements(SqliteLibraryConnection& library, const DatabaseProduct& product)
    : library(library),
      insert(library.Keep(std::string(kInsertColumns) + "VALUES (?, ?, ?, ?, ?, ?, ?)")),
      findName(library.Keep(std::string("SELECT FILE_NAME FROM ") + kTableName + " WHERE FILE_NAME = ?")),
      now(library.Keep("SELECT " + std::string(product.sysdate))) {}

TogetherAttempt RegisterTogetherThroughLibrary(CADODatabase& database, LibraryBatchStatements& statements,
                                               std::span<const AttachmentRequest> requests, BatchOrder order) {
  return LibraryAttempt(database, statements, requests).Run(order);
}

}  // namespace vardocket
