#include "attachment/copy/copy_registration.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vardocket {
namespace {

using Verdict = TogetherAttempt::Verdict;

// The batch's own names that the table holds; the names go as one array
// value whatever the batch's size.
constexpr char kNamesQuery[] = "SELECT FILE_NAME FROM DOCUMENTS_MNG WHERE FILE_NAME = ANY (CAST($1 AS TEXT[]))";
// SYSDATE as the single INSERT has it: LOCALTIMESTAMP(0) of the
// transaction, which is fixed at its start, in a form that the COPY reads
// back to the same value under any DateStyle.
constexpr char kSysdateQuery[] = "SELECT to_char(LOCALTIMESTAMP(0), 'YYYY-MM-DD HH24:MI:SS')";

// The names as an array value: each between double quotes, with its
// backslashes and double quotes escaped.
std::string NamesArray(std::span<const AttachmentRequest* const> requests) {
  std::string array = "{";
  for (const AttachmentRequest* request : requests) {
    if (array.size() > 1) array += ',';
    array += '"';
    for (char c : request->fileName) {
      if (c == '"' || c == '\\') array += '\\';
      array += c;
    }
    array += '"';
  }
  return array + "}";
}

class CopyAttempt {
 public:
  CopyAttempt(libpq::Session& session, std::span<const AttachmentRequest> requests)
      : session(session), requests(requests) {}

  TogetherAttempt Run(BatchOrder order) {
    TogetherAttempt attempt;
    nameOf.reserve(requests.size());
    nameIndex.reserve(requests.size());
    for (const AttachmentRequest& request : requests) {
      const auto [place, isFirst] = nameIndex.try_emplace(request.fileName, distinct.size());
      if (isFirst) distinct.push_back(&request);
      nameOf.push_back(place->second);
    }
    registered.assign(distinct.size(), false);
    if (HasLookAlikes()) return attempt;
    if (order == BatchOrder::kInsertFirst) {
      attempt = CopyAll();
      if (!attempt.metRegisteredFile) return attempt;
      added.clear();
      metOtherWriter = false;
      failed = false;
    }
    attempt.verdict = NamesFirst(attempt);
    return attempt;
  }

 private:
  // Whether two of the batch's names differ only in ASCII case or trailing
  // spaces, which a table that compares loosely would take for one. A name
  // that is its own loose key can only meet another name's key, so keys are
  // made for the other names alone.
  bool HasLookAlikes() const {
    std::unordered_set<std::string> keys;
    for (const AttachmentRequest* request : distinct) {
      const std::string_view name = request->fileName;
      const bool ownKey = (name.empty() || name.back() != ' ') &&
                          std::ranges::none_of(name, [](char c) { return c >= 'A' && c <= 'Z'; });
      if (ownKey) continue;
      std::string key = LooseFileNameKey(name);
      if (nameIndex.contains(key) || !keys.insert(std::move(key)).second) return true;
    }
    return false;
  }

  // Every distinct file of the batch copied in one transaction; a COPY that
  // met the unique index comes back with metRegisteredFile and nothing changed.
  TogetherAttempt CopyAll() {
    TogetherAttempt attempt;
    attempt.outcomes = Outcomes();
    attempt.verdict = CopyAdded();
    if (attempt.verdict == Verdict::kDone) {
      if (session.Commit()) return attempt;
      NoteFailure();
      attempt.commitFailed = true;
    }
    attempt.verdict = Verdict::kOneByOne;
    attempt.outcomes.clear();
    // The unique index refused a file: one the table has, or one another
    // writer stored meanwhile; the names query tells which.
    attempt.metRegisteredFile = metOtherWriter;
    if (metOtherWriter) failed = false;
    Failed(attempt);
    session.Rollback();
    return attempt;
  }

  // The names query, then the COPY of the rest in a transaction. The query
  // runs before the transaction, in one exchange with the server instead of
  // three: what it finds is no more certain inside one (another writer may
  // store a file after it either way, which the COPY then meets), and a batch
  // whose files are all there needs no transaction at all.
  Verdict NamesFirst(TogetherAttempt& attempt) {
    Verdict verdict = FindRegistered();
    if (anyRegistered) attempt.metRegisteredFile = true;
    if (verdict != Verdict::kDone) {
      Failed(attempt);
      return verdict;
    }
    attempt.outcomes = Outcomes();
    if (added.empty()) return Verdict::kDone;
    verdict = CopyAdded();
    attempt.metOtherWriter = metOtherWriter;
    if (verdict == Verdict::kDone) {
      if (session.Commit()) return Verdict::kDone;
      verdict = Verdict::kOneByOne;
      NoteFailure();
      attempt.commitFailed = true;
    }
    Failed(attempt);
    session.Rollback();
    attempt.outcomes.clear();
    return verdict;
  }

  Verdict FindRegistered() {
    std::vector<libpq::TextRow> rows;
    if (!session.QueryPrepared(kNamesQuery, rows, NamesArray(distinct))) {
      NoteFailure();
      return Verdict::kOneByOne;
    }
    for (const libpq::TextRow& row : rows) {
      // A name not asked for, or none at all, means that the table matched
      // a name other than byte for byte.
      if (row.empty() || !row[0]) return Verdict::kLooseNames;
      const auto place = nameIndex.find(*row[0]);
      if (place == nameIndex.end()) return Verdict::kLooseNames;
      registered[place->second] = true;
      anyRegistered = true;
    }
    return Verdict::kDone;
  }

  // The transaction begun and the COPY of `added`, with the transaction's
  // SYSDATE, in one exchange.
  Verdict CopyAdded() {
    if (added.empty()) return Verdict::kDone;
    std::int64_t stored = -1;
    const auto rowsFor = [this](const libpq::TextRow& sysdate) {
      return sysdate.size() == 1 && sysdate[0] ? ComposeCopyRows(added, *sysdate[0]) : std::string();
    };
    if (!session.BeginAndCopyIn(kSysdateQuery, kCopyStatement, rowsFor, stored)) {
      metOtherWriter = session.LastError().code == kIntegrityViolation;
      NoteFailure();
      return Verdict::kOneByOne;
    }
    // A count that does not add up is not taken for granted.
    return stored == static_cast<std::int64_t>(added.size()) ? Verdict::kDone : Verdict::kOneByOne;
  }

  // Each request's outcome; fills `added` with the requests to copy, in the
  // order of their names, so that two imports at once take the unique
  // index's locks in one order.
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

  void NoteFailure() {
    failed = true;
    error = session.LastError();
  }

  TogetherAttempt& Failed(TogetherAttempt& attempt) const {
    attempt.statementFailed = failed;
    if (failed) {
      attempt.failure = error.failure;
      attempt.errorCode = error.code;
      attempt.errorText = error.description;
    }
    return attempt;
  }

  libpq::Session& session;
  std::span<const AttachmentRequest> requests;
  bool metOtherWriter = false;
  bool failed = false;
  libpq::SessionError error;
  std::unordered_map<std::string_view, std::size_t> nameIndex;  // each name's place in `distinct`
  std::vector<const AttachmentRequest*> distinct;  // the first request of each name
  std::vector<std::size_t> nameOf;  // each request's name, as its place in `distinct`
  std::vector<bool> registered;  // by place in `distinct`: the table holds the name already
  bool anyRegistered = false;
  std::vector<const AttachmentRequest*> added;  // the requests to copy
};

}  // namespace

TogetherAttempt RegisterTogetherByCopy(libpq::Session& session, std::span<const AttachmentRequest> requests,
                                       BatchOrder order) {
  return CopyAttempt(session, requests).Run(order);
}

}  // namespace vardocket
