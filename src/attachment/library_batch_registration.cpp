#include "attachment/library_batch_registration.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "attachment/attachment_statements.h"
#include "attachment/statement_builder.h"

namespace vardocket {
namespace {

using Verdict = TogetherAttempt::Verdict;
using statement_text::kInsertColumns;
using statement_text::kTableName;

// Whether LooseFileNameKey leaves `fileName` as it is.
bool IsOwnLooseKey(std::string_view fileName) {
  if (!fileName.empty() && fileName.back() == ' ') return false;
  return std::ranges::none_of(fileName, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Whether two of the batch's names differ only in ASCII case or trailing
// spaces, which a table comparing names loosely would take for one file. A
// name that is its own key can only meet another name's key.
bool HasLookAlikes(const std::unordered_map<std::string_view, std::size_t>& names) {
  std::unordered_set<std::string> keys;
  for (const auto& [name, index] : names) {
    if (IsOwnLooseKey(name)) continue;
    std::string key = LooseFileNameKey(name);
    if (names.contains(key) || !keys.insert(std::move(key)).second) return true;
  }
  return false;
}

class LibraryAttempt {
 public:
  LibraryAttempt(CADODatabase& database, LibraryBatchStatements& statements,
                 std::span<const AttachmentRequest> requests)
      : database(database), library(statements.library), statements(statements), requests(requests) {}

  TogetherAttempt Run(BatchOrder order) {
    TogetherAttempt attempt;
    nameOf.reserve(requests.size());
    nameIndex.reserve(requests.size());
    for (const AttachmentRequest& request : requests) {
      const auto [place, isNew] = nameIndex.try_emplace(request.fileName, distinct.size());
      if (isNew) distinct.push_back(&request);
      nameOf.push_back(place->second);
    }
    registered.assign(distinct.size(), false);
    if (HasLookAlikes(nameIndex)) return attempt;
    if (order == BatchOrder::kInsertFirst) {
      attempt = InsertAll();
      if (!attempt.metRegisteredFile) return attempt;
      added.clear();
      metOtherWriter = false;
      failed = false;
    }
    attempt.verdict = NamesFirst(attempt);
    return attempt;
  }

 private:
  // Every distinct file inserted as if none were in the table; a refusal by
  // the unique index comes back as metRegisteredFile with nothing changed.
  TogetherAttempt InsertAll() {
    TogetherAttempt attempt;
    if (!Begin()) return Failed(attempt);
    attempt.outcomes = Outcomes();
    attempt.verdict = InsertAdded();
    if (attempt.verdict == Verdict::kDone) {
      if (library.Execute("COMMIT")) return attempt;
      NoteFailure();
      attempt.commitFailed = true;
    }
    attempt.verdict = Verdict::kOneByOne;
    attempt.outcomes.clear();
    // The unique index refused a file: the names look-up tells which.
    attempt.metRegisteredFile = metOtherWriter;
    if (metOtherWriter) failed = false;
    Failed(attempt);
    library.RollbackIfOpen();
    return attempt;
  }

  // The names looked up, then the INSERT of the rest, in one transaction.
  Verdict NamesFirst(TogetherAttempt& attempt) {
    if (!Begin()) {
      Failed(attempt);
      return Verdict::kOneByOne;
    }
    Verdict verdict = Verdict::kDone;
    for (std::size_t name = 0; name < distinct.size() && verdict == Verdict::kDone; ++name) {
      verdict = FindRegistered(name);
    }
    if (anyRegistered) attempt.metRegisteredFile = true;
    if (verdict == Verdict::kDone) {
      attempt.outcomes = Outcomes();
      verdict = InsertAdded();
      attempt.metOtherWriter = metOtherWriter;
    }
    if (verdict == Verdict::kDone) {
      if (library.Execute("COMMIT")) return Verdict::kDone;
      verdict = Verdict::kOneByOne;
      NoteFailure();
      attempt.commitFailed = true;
    }
    Failed(attempt);
    library.RollbackIfOpen();
    attempt.outcomes.clear();
    return verdict;
  }

  // Takes the write lock (waiting for another writer within the command
  // time-out) and reads the transaction's SYSDATE.
  bool Begin() {
    if (!library.Execute("BEGIN IMMEDIATE")) {
      NoteFailure();
      return false;
    }
    now.clear();
    bool read = false;
    const bool ran = library.Step(statements.now, {}, [&](std::optional<std::string_view> value) {
      read = value.has_value();
      if (read) now = *value;
    });
    if (ran && read) return true;
    // A time that cannot be read is left to the one-by-one way, which
    // reads it itself.
    if (!ran) NoteFailure();
    library.RollbackIfOpen();
    return false;
  }

  // Whether the table holds the `name`th distinct file, byte for byte; a
  // row for any other name means the table compares names loosely.
  Verdict FindRegistered(std::size_t name) {
    const std::string& fileName = distinct[name]->fileName;
    const std::array<SqliteLibraryValue, 1> values = {std::string_view(fileName)};
    bool loose = false;
    const bool ran = library.Step(statements.findName, values, [&](std::optional<std::string_view> stored) {
      if (stored != std::string_view(fileName)) loose = true;
      else registered[name] = anyRegistered = true;
    });
    if (!ran) {
      NoteFailure();
      return Verdict::kOneByOne;
    }
    return loose ? Verdict::kLooseNames : Verdict::kDone;
  }

  // Each request's outcome; fills `added` with the requests to insert, in
  // the order of their file names (see RegisterTogether).
  std::vector<RegistrationOutcome> Outcomes() {
    std::vector<RegistrationOutcome> results(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const std::size_t name = nameOf[i];
      const bool isNew = distinct[name] == &requests[i] && !registered[name];
      results[i] = isNew ? RegistrationOutcome::kRegistered : RegistrationOutcome::kAlreadyRegistered;
      if (isNew) added.push_back(&requests[i]);
    }
    std::ranges::sort(added, {}, [](const AttachmentRequest* request) -> const std::string& {
      return request->fileName;
    });
    return results;
  }

  Verdict InsertAdded() {
    for (const AttachmentRequest* request : added) {
      const std::string entityCode = ComposeEntityCode(request->docType, request->docNumber, request->lineNumber);
      // In the order of the INSERT's columns.
      const std::array<SqliteLibraryValue, 7> values = {
          request->firmCode,         request->docType, std::string_view(entityCode),
          std::string_view(request->fileName), std::string_view(request->userName), std::string_view(now),
          std::string_view(request->description)};
      if (!library.Step(statements.insert, values)) {
        metOtherWriter = library.LastErrorWasUniqueRefusal();
        NoteFailure();
        return Verdict::kOneByOne;
      }
      // A count other than one row (a trigger's doing) is not taken for granted.
      if (library.Changes() != 1) return Verdict::kOneByOne;
    }
    return Verdict::kDone;
  }

  // Keeps what the call that just failed met, before a rollback can change it.
  void NoteFailure() {
    failed = true;
    database.CaptureComError(library.LastError());
    failure = database.GetLastFailure();
    errorCode = database.GetLastErrorCode();
    errorText = database.GetLastErrorString();
  }

  // `attempt` with what the failure that ended it met.
  TogetherAttempt& Failed(TogetherAttempt& attempt) const {
    attempt.statementFailed = failed;
    if (failed) {
      attempt.failure = failure;
      attempt.errorCode = errorCode;
      attempt.errorText = errorText;
    }
    return attempt;
  }

  CADODatabase& database;
  SqliteLibraryConnection& library;
  LibraryBatchStatements& statements;
  std::span<const AttachmentRequest> requests;
  std::string now;  // the transaction's SYSDATE
  bool metOtherWriter = false;
  bool failed = false;
  DatabaseFailure failure = DatabaseFailure::kOther;
  HRESULT errorCode = 0;
  std::string errorText;
  std::unordered_map<std::string_view, std::size_t> nameIndex;
  std::vector<const AttachmentRequest*> distinct;  // the first request of each name
  std::vector<std::size_t> nameOf;                 // each request's name, as its place in `distinct`
  std::vector<bool> registered;                    // by place in `distinct`: the table holds the name
  bool anyRegistered = false;
  std::vector<const AttachmentRequest*> added;     // the requests to insert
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
