#include "attachment/batch_registration.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "attachment/attachment_statements.h"
#include "database/ado_recordset.h"
#include "platform/ascii_text.h"

namespace vardocket {
namespace {

using Verdict = TogetherAttempt::Verdict;

// Shares small enough for every driver's limit on placeholders in one
// statement (999 in older SQLite builds): a name each in the query, six
// values a row in the INSERT.
constexpr std::size_t kNamesPerQuery = 100;
// PostgreSQL takes the names as one array value instead: one query for a
// whole batch, planned at a fraction of the cost of a list of placeholders,
// whose planning took more time than its look-ups.
constexpr std::size_t kNamesPerArray = 5000;
constexpr std::size_t kRowsPerInsert = 150;
// Rows bound as arrays take, for each text column, a slot as wide as the
// column's longest value in each row: a share holds no more rows than keep
// those slots within this size.
constexpr std::size_t kRowArrayBytes = 8 * 1024 * 1024;

// Whether LooseFileNameKey leaves `fileName` as it is.
bool IsOwnLooseKey(std::string_view fileName) {
  if (!fileName.empty() && fileName.back() == ' ') return false;
  return std::ranges::none_of(fileName, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Whether two of the batch's names differ only in ASCII case or trailing
// spaces. A name that is its own key can only meet another name's key;
// keys are made only for the other names.
bool HasLookAlikes(const std::unordered_map<std::string_view, std::size_t>& names) {
  std::unordered_set<std::string> keys;
  for (const auto& [name, index] : names) {
    if (IsOwnLooseKey(name)) continue;
    std::string key = LooseFileNameKey(name);
    if (names.contains(key) || !keys.insert(std::move(key)).second) return true;
  }
  return false;
}

// Runs `each` on consecutive shares of at most `size` of `items`; stops at
// the first share for which it returns a verdict other than kDone.
template <typename Each>
Verdict ForEachShare(std::span<const AttachmentRequest* const> items, std::size_t size, Each each) {
  for (std::size_t begin = 0; begin < items.size(); begin += size) {
    const Verdict verdict = each(items.subspan(begin, std::min(size, items.size() - begin)));
    if (verdict != Verdict::kDone) return verdict;
  }
  return Verdict::kDone;
}

class Attempt {
 public:
  Attempt(CADODatabase& database, std::span<const AttachmentRequest> requests, BatchForm form,
          DroppedCommitWatch* watch)
      : database(database), requests(requests), form(form), watch(watch) {}

  TogetherAttempt Run(BatchOrder order) {
    TogetherAttempt attempt;
    nameOf.reserve(requests.size());
    nameIndex.reserve(requests.size());
    for (const AttachmentRequest& request : requests) {
      const auto [place, added] = nameIndex.try_emplace(request.fileName, distinct.size());
      if (added) distinct.push_back(&request);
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
  // Every distinct file of the batch inserted in one transaction. A batch
  // whose INSERT met the unique index comes back with metRegisteredFile and
  // nothing changed.
  TogetherAttempt InsertAll() {
    TogetherAttempt attempt;
    if (!database.BeginTrans()) {
      NoteFailure();
      return Failed(attempt);
    }
    try {
      attempt.outcomes = Outcomes();
      attempt.verdict = InsertAdded();
      if (attempt.verdict == Verdict::kDone && database.CommitTrans()) {
        if (!StoredAfterCommit(attempt)) attempt.verdict = Verdict::kOneByOne;
        return attempt;
      }
    } catch (const _com_error& error) {
      NoteRaised(error);
    }
    if (attempt.verdict == Verdict::kDone) {
      if (!failed) NoteFailure();
      attempt.commitFailed = true;
    }
    attempt.verdict = Verdict::kOneByOne;
    attempt.outcomes.clear();
    // The unique index refused a file: one the table has, or one another
    // writer stored meanwhile; the names query tells which.
    attempt.metRegisteredFile = metOtherWriter;
    if (metOtherWriter) failed = false;
    Failed(attempt);
    database.RollbackTrans();
    return attempt;
  }

  Verdict InsertAdded() {
    if (form == BatchForm::kRowArrays) {
      std::span<const AttachmentRequest* const> rest(added);
      while (!rest.empty()) {
        const std::size_t share = InsertRowsShareSize(rest, kRowArrayBytes);
        if (const Verdict verdict = Insert(rest.first(share)); verdict != Verdict::kDone) return verdict;
        rest = rest.subspan(share);
      }
      return Verdict::kDone;
    }
    const std::size_t rowsPerInsert = form != BatchForm::kMultiRow ? added.size() : kRowsPerInsert;
    return ForEachShare(added, std::max<std::size_t>(rowsPerInsert, 1), [this](auto share) { return Insert(share); });
  }

  // The names query, then the INSERT of the rest, in one transaction.
  Verdict NamesFirst(TogetherAttempt& attempt) {
    if (!database.BeginTrans()) {
      NoteFailure();
      Failed(attempt);
      return Verdict::kOneByOne;
    }
    Verdict verdict = Verdict::kOneByOne;
    try {
      const bool wholeBatch = form != BatchForm::kMultiRow;
      // A query for the names, rather than an INSERT that tells which names
      // it met: it is cheaper than an INSERT that meets every name in the
      // table (a file run again on PostgreSQL: 1.7 s against 3.8 s for
      // 300,000 records).
      verdict = ForEachShare(distinct, wholeBatch ? kNamesPerArray : kNamesPerQuery,
                             [this](auto share) { return FindRegistered(share); });
      if (anyRegistered) attempt.metRegisteredFile = true;
      if (verdict == Verdict::kDone) {
        attempt.outcomes = Outcomes();
        verdict = InsertAdded();
        attempt.metOtherWriter = metOtherWriter;
      }
      if (verdict == Verdict::kDone) {
        if (database.CommitTrans()) return StoredAfterCommit(attempt) ? Verdict::kDone : Verdict::kOneByOne;
        verdict = Verdict::kOneByOne;
        NoteFailure();
        attempt.commitFailed = true;
      }
    } catch (const _com_error& error) {
      verdict = Verdict::kOneByOne;
      NoteRaised(error);
    }
    Failed(attempt);
    database.RollbackTrans();
    attempt.outcomes.clear();
    return verdict;
  }

  // Whether the new rows of `attempt`, whose COMMIT succeeded, are known to
  // be stored: where `watch` does not clear the COMMIT, they are looked up
  // first. Rows not all found mean a transaction dropped whole;
  // rows that cannot be looked up, a COMMIT whose outcome is not known.
  // When false, `attempt` says which, without outcomes.
  bool StoredAfterCommit(TogetherAttempt& attempt) {
    if (added.empty() || watch == nullptr || !watch->MayHaveDropped(database)) return true;
    std::unordered_set<std::string> found;
    Verdict lookedUp = Verdict::kOneByOne;
    try {
      lookedUp = ForEachShare(added, form != BatchForm::kMultiRow ? kNamesPerArray : kNamesPerQuery,
                              [&](auto share) { return FindStored(share, found); });
    } catch (const _com_error& error) {
      NoteRaised(error);
    }
    if (lookedUp == Verdict::kDone && found.size() == added.size()) return true;
    attempt.outcomes.clear();
    if (lookedUp == Verdict::kDone) {
      attempt.committedRowsMissing = true;
    } else {
      if (!failed) NoteFailure();
      attempt.commitFailed = true;
      Failed(attempt);
    }
    return false;
  }

  // Adds to `found` the names of `share` that the table holds.
  Verdict FindStored(std::span<const AttachmentRequest* const> share, std::unordered_set<std::string>& found) {
    const ComposedStatement query = NamesQuery(share);
    CADORecordset rows(database);
    if (!KeptPrepared(form != BatchForm::kMultiRow || share.size() == kNamesPerQuery, [&] {
          return rows.Open(query.executedText, CADORecordset::kQuery, query.parameters);
        })) {
      NoteFailure();
      return Verdict::kOneByOne;
    }
    for (std::string name; !rows.IsEOF(); rows.MoveNext()) {
      // Only the batch's own names count, byte for byte.
      if (rows.GetFieldValue(0, name) && nameIndex.contains(name)) found.insert(name);
    }
    rows.Close();
    return Verdict::kDone;
  }

  // Keeps what the call that just failed met, before a rollback can change
  // the database's last error.
  void NoteFailure() {
    failed = true;
    failure = database.GetLastFailure();
    errorCode = database.GetLastErrorCode();
    errorText = database.GetLastErrorString();
  }

  void NoteRaised(const _com_error& error) {
    database.CaptureComError(error);
    NoteFailure();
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

  Verdict FindRegistered(std::span<const AttachmentRequest* const> share) {
    const ComposedStatement query = NamesQuery(share);
    // The whole-batch forms have one text whatever the batch; the others
    // keep only their full share. On PostgreSQL the query kept is planned
    // once, through the index (PrepareSessionForBatches): planning 5000
    // names anew took as long as looking them up.
    const bool kept = form != BatchForm::kMultiRow || share.size() == kNamesPerQuery;
    CADORecordset rows(database);
    if (!KeptPrepared(kept, [&] {
          return rows.Open(query.executedText, CADORecordset::kQuery, query.parameters);
        })) {
      NoteFailure();
      return Verdict::kOneByOne;
    }
    for (std::string name; !rows.IsEOF(); rows.MoveNext()) {
      // A name not asked for, or one without a text, means that the table
      // matched a name other than byte for byte.
      if (!rows.GetFieldValue(0, name)) return Verdict::kLooseNames;
      const auto place = nameIndex.find(name);
      if (place == nameIndex.end()) return Verdict::kLooseNames;
      registered[place->second] = true;
      anyRegistered = true;
    }
    rows.Close();
    return Verdict::kDone;
  }

  ComposedStatement NamesQuery(std::span<const AttachmentRequest* const> share) const {
    switch (form) {
      case BatchForm::kArrays: return ComposeRegisteredNamesArrayQuery(share);
      case BatchForm::kJson:
      case BatchForm::kRowArrays: return ComposeJsonRegisteredNamesQuery(share);
      case BatchForm::kJsonEach: return ComposeJsonEachRegisteredNamesQuery(share);
      case BatchForm::kMultiRow: break;
    }
    return ComposeRegisteredNamesQuery(share);
  }

  // Each request's outcome; fills `added` with the requests to insert.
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

  Verdict Insert(std::span<const AttachmentRequest* const> share) {
    if (form == BatchForm::kRowArrays) {
      const ComposedRows insert = ComposeInsertRows(share);
      return Inserted(share, KeptPrepared(true, [&] { return database.ExecuteRows(insert.executedText, insert.rows); }));
    }
    const ComposedStatement insert = form == BatchForm::kArrays     ? ComposeArrayInsertStatement(share)
                                     : form == BatchForm::kJson       ? ComposeJsonInsertStatement(share)
                                     : form == BatchForm::kJsonEach ? ComposeJsonEachInsertStatement(share)
                                                                    : ComposeInsertStatement(share);
    return Inserted(share, KeptPrepared(form != BatchForm::kMultiRow || share.size() == kRowsPerInsert,
                                        [&] { return database.Execute(insert.executedText, insert.parameters); }));
  }

  // The verdict on an INSERT of `share` that returned `ran`.
  Verdict Inserted(std::span<const AttachmentRequest* const> share, bool ran) {
    if (!ran) {
      metOtherWriter = database.GetLastErrorCode() == kIntegrityViolation;
      NoteFailure();
      return Verdict::kOneByOne;
    }
    if (database.GetRecordsAffected() == static_cast<int>(share.size())) return Verdict::kDone;
    // A count that does not add up (or none at all): nothing is taken for
    // granted.
    return Verdict::kOneByOne;
  }

  // Runs `statement` with its text kept prepared when `full`. Every full
  // share of a statement has the same text, so it is prepared once per
  // connection; a shorter one, whose length varies from batch to batch, runs
  // directly: kept, each length would hold a prepared statement of its own
  // until the end of the run.
  template <typename Statement>
  bool KeptPrepared(bool full, Statement statement) {
    struct ReuseScope {
      CADODatabase& database;
      ~ReuseScope() { database.SetPreparedStatementReuse(false); }
    } scope{database};
    database.SetPreparedStatementReuse(full);
    return statement();
  }

  CADODatabase& database;
  std::span<const AttachmentRequest> requests;
  BatchForm form;
  DroppedCommitWatch* watch;
  bool metOtherWriter = false;
  bool failed = false;
  DatabaseFailure failure = DatabaseFailure::kOther;
  HRESULT errorCode = 0;
  std::string errorText;
  // Every file name of the batch, with its place in `distinct`.
  std::unordered_map<std::string_view, std::size_t> nameIndex;
  std::vector<const AttachmentRequest*> distinct;  // the first request of each name
  std::vector<std::size_t> nameOf;  // each request's name, as its place in `distinct`
  std::vector<bool> registered;  // by place in `distinct`: the table holds the name already
  bool anyRegistered = false;
  std::vector<const AttachmentRequest*> added;  // the requests to insert
};

}  // namespace

std::string LooseFileNameKey(std::string_view fileName) {
  while (!fileName.empty() && fileName.back() == ' ') fileName.remove_suffix(1);
  return LowerAscii(fileName);
}

TogetherAttempt RegisterTogether(CADODatabase& database, std::span<const AttachmentRequest> requests,
                                 BatchForm form, BatchOrder order, DroppedCommitWatch* watch) {
  return Attempt(database, requests, form, watch).Run(order);
}

}  // namespace vardocket
