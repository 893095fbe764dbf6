#include "import/batch_registration.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "attachment/attachment_statements.h"
#include "database/ado_recordset.h"
#include "platform/ascii_text.h"

namespace vardocket {
namespace {

using Verdict = TogetherAttempt::Verdict;

constexpr int kOpenAsQuery = 1;
// Shares small enough for every driver's limit on placeholders in one
// statement (999 in older SQLite builds): a name each in the query, six
// values a row in the INSERT.
constexpr std::size_t kNamesPerQuery = 100;
// PostgreSQL takes the names as one array value instead: one query for a
// whole batch, planned at a fraction of the cost of a list of placeholders,
// whose planning took more time than its look-ups.
constexpr std::size_t kNamesPerArray = 5000;
constexpr std::size_t kRowsPerInsert = 150;

bool IsPostgresql(const CADODatabase& database) {
  return EqualsIgnoringAsciiCase(database.GetDbmsName(), "PostgreSQL");
}

bool HasLookAlikes(std::span<const AttachmentRequest* const> distinct) {
  std::unordered_set<std::string> keys;
  for (const AttachmentRequest* request : distinct) {
    if (!keys.insert(LooseFileNameKey(request->fileName)).second) return true;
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
  Attempt(CADODatabase& database, std::span<const AttachmentRequest> requests)
      : database(database), requests(requests) {}

  TogetherAttempt Run() {
    TogetherAttempt attempt;
    for (const AttachmentRequest& request : requests) {
      if (names.insert(request.fileName).second) distinct.push_back(&request);
    }
    if (HasLookAlikes(distinct)) return attempt;
    if (!database.BeginTrans()) {
      attempt.statementFailed = true;
      return attempt;
    }
    try {
      namesAsArray = IsPostgresql(database);
      const std::size_t namesPerQuery = namesAsArray ? kNamesPerArray : kNamesPerQuery;
      attempt.verdict = ForEachShare(distinct, namesPerQuery, [this](auto share) { return FindRegistered(share); });
      if (attempt.verdict == Verdict::kDone) {
        attempt.results = Outcomes();
        attempt.verdict = ForEachShare(added, kRowsPerInsert, [this](auto share) { return Insert(share); });
        attempt.metOtherWriter = metOtherWriter;
        for (std::size_t skipped : skippedByOthers) attempt.results[skipped].outcome = RecordOutcome::kAlreadyRegistered;
      }
      if (attempt.verdict == Verdict::kDone) {
        if (database.CommitTrans()) return attempt;
        attempt.verdict = Verdict::kOneByOne;
        failed = true;
      }
    } catch (const _com_error&) {
      attempt.verdict = Verdict::kOneByOne;
      failed = true;
    }
    attempt.statementFailed = failed;
    database.RollbackTrans();
    attempt.results.clear();
    return attempt;
  }

 private:
  Verdict FindRegistered(std::span<const AttachmentRequest* const> share) {
    const ComposedStatement query =
        namesAsArray ? ComposeRegisteredNamesArrayQuery(share) : ComposeRegisteredNamesQuery(share);
    CADORecordset rows(database);
    if (!KeptPrepared(!namesAsArray && share.size() == kNamesPerQuery, [&] {
          return rows.Open(query.executedText, kOpenAsQuery, query.parameters);
        })) {
      failed = true;
      return Verdict::kOneByOne;
    }
    for (std::string name; !rows.IsEof(); rows.MoveNext()) {
      // A name not asked for, or one without a text, means that the table
      // matched a name other than byte for byte.
      if (!rows.GetFieldValue(0, name) || !names.contains(name)) return Verdict::kLooseNames;
      registered.insert(std::move(name));
    }
    rows.Close();
    return Verdict::kDone;
  }

  // Each request's outcome; fills `added` with the requests to insert.
  std::vector<BatchItemResult> Outcomes() {
    std::vector<BatchItemResult> results(requests.size());
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const std::string& fileName = requests[i].fileName;
      const bool isNew = !registered.contains(fileName) && seen.insert(fileName).second;
      results[i].outcome = isNew ? RecordOutcome::kRegistered : RecordOutcome::kAlreadyRegistered;
      if (isNew) added.push_back(&requests[i]);
    }
    std::ranges::sort(added, {}, [](const AttachmentRequest* request) -> const std::string& {
      return request->fileName;
    });
    return results;
  }

  Verdict Insert(std::span<const AttachmentRequest* const> share) {
    if (namesAsArray) return InsertSkippingOthers(share);
    const ComposedStatement insert = ComposeInsertStatement(share);
    if (!KeptPrepared(share.size() == kRowsPerInsert,
                      [&] { return database.Execute(insert.executedText, insert.parameters); })) {
      metOtherWriter = database.GetLastErrorCode() == kIntegrityViolation;
      failed = true;
      return Verdict::kOneByOne;
    }
    return database.GetRecordsAffected() == static_cast<int>(share.size()) ? Verdict::kDone : Verdict::kOneByOne;
  }

  // PostgreSQL: a file that another writer stored after the names query is
  // skipped, not refused, and the INSERT names the files it stored; the
  // others are already registered, as a single call that meets the unique
  // index and then finds the file says. So a batch never fails for another
  // writer, and two imports at once wait for each other's rows at most.
  Verdict InsertSkippingOthers(std::span<const AttachmentRequest* const> share) {
    ComposedStatement insert = ComposeInsertStatement(share);
    insert.executedText += " ON CONFLICT (FILE_NAME) DO NOTHING RETURNING FILE_NAME";
    CADORecordset stored(database);
    if (!stored.Open(insert.executedText, kOpenAsQuery, insert.parameters)) {
      failed = true;
      return Verdict::kOneByOne;
    }
    std::unordered_set<std::string> storedNames;
    for (std::string name; !stored.IsEof(); stored.MoveNext()) {
      if (!stored.GetFieldValue(0, name)) return Verdict::kOneByOne;
      storedNames.insert(std::move(name));
    }
    stored.Close();
    for (const AttachmentRequest* request : share) {
      if (storedNames.erase(request->fileName) == 0) {
        skippedByOthers.push_back(static_cast<std::size_t>(request - requests.data()));
      }
    }
    // A name stored that was not asked for means a count that does not add up.
    return storedNames.empty() ? Verdict::kDone : Verdict::kOneByOne;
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
  bool namesAsArray = false;
  bool metOtherWriter = false;
  bool failed = false;
  std::unordered_set<std::string> names;  // every file name of the batch
  std::vector<const AttachmentRequest*> distinct;  // the first request of each name
  std::unordered_set<std::string> registered;  // names the table holds already
  std::vector<const AttachmentRequest*> added;  // the requests to insert
  std::vector<std::size_t> skippedByOthers;  // requests whose file another writer stored first
};

}  // namespace

void PrepareSessionForBatches(CADODatabase& database) {
  // The names query looks its names up in the index on FILE_NAME. While the
  // table is still small, PostgreSQL would rather read it whole for every
  // batch, and goes on doing so as it grows: the reads add up to the square
  // of the import. Only a table without such an index is read whole now.
  if (IsPostgresql(database)) database.Execute("SET enable_seqscan = off");
}

std::string LooseFileNameKey(std::string_view fileName) {
  while (!fileName.empty() && fileName.back() == ' ') fileName.remove_suffix(1);
  return LowerAscii(fileName);
}

TogetherAttempt RegisterTogether(CADODatabase& database, std::span<const AttachmentRequest> requests) {
  return Attempt(database, requests).Run();
}

}  // namespace vardocket
