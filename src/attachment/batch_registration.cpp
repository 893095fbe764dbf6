#include "attachment/batch_registration.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "attachment/batch_forms.h"
#include "attachment/batch_names.h"
#include "database/ado_recordset.h"

namespace vardocket {
BatchFailure JudgedFailure(BatchFailureKind kind) {
  BatchFailure failure;
  failure.kind = kind;
  return failure;
}

namespace {

using Outcomes = std::vector<RegistrationOutcome>;
// A step of an attempt: done, or why the batch does not go together.
using Step = Result<Done, BatchFailure>;

Step Unfit() { return Failure{JudgedFailure(BatchFailureKind::kUnfit)}; }

// Runs `each` on consecutive shares of at most `size` of `items`; stops at
// the first share that fails.
template <typename Each>
Step ForEachShare(RequestShare items, std::size_t size, Each each) {
  for (std::size_t begin = 0; begin < items.size(); begin += size) {
    Step step = each(items.subspan(begin, std::min(size, items.size() - begin)));
    if (!step) return step;
  }
  return Done{};
}

// `step`'s failure told as `kind`.
Step As(BatchFailureKind kind, Step step) {
  BatchFailure failure = step.Error();
  failure.kind = kind;
  return Failure{std::move(failure)};
}

class Attempt {
 public:
  Attempt(CADODatabase& database, std::span<const AttachmentRequest> requests, BatchForm form,
          DroppedCommitWatch* watch)
      : database(database), requests(requests), names(requests), form(BatchFormRowOf(form)), watch(watch) {}

  TogetherAttempt Run(BatchOrder order) { return RunTogetherInOrder(*this, order); }

 private:
  template <typename Way>
  friend TogetherAttempt vardocket::RunTogetherInOrder(Way& way, BatchOrder order);

  // Every distinct file of the batch inserted in one transaction.
  Result<Outcomes, BatchFailure> InsertAll() {
    if (!database.BeginTrans()) return Failure{Met(BatchFailureKind::kStatementFailed)};
    Step step = Unfit();
    bool committing = false;
    try {
      Outcomes outcomes = OutcomesAndAdded();
      step = InsertAdded();
      if (step) {
        committing = true;
        if (database.CommitTrans()) return AfterCommit(std::move(outcomes));
        step = Failure{Met(BatchFailureKind::kCommitInDoubt)};
      }
    } catch (const _com_error& error) {
      step = Raised(error, committing ? BatchFailureKind::kCommitInDoubt : BatchFailureKind::kStatementFailed);
    }
    database.RollbackTrans();
    return Failure{step.Error()};
  }

  // The names query, then the INSERT of the rest, in one transaction. A
  // query for the names, rather than an INSERT that tells which names it
  // met: it is cheaper than an INSERT that meets every name in the table
  // (bench/RESULTS.md, "Bulk import").
  Result<Outcomes, BatchFailure> NamesFirst() {
    if (!database.BeginTrans()) return Failure{Met(BatchFailureKind::kStatementFailed)};
    Step step = Unfit();
    try {
      step = ForEachShare(names.Distinct(), form.namesPerQuery, [this](RequestShare share) {
        return FindRegistered(share);
      });
      Outcomes outcomes;
      if (step) {
        outcomes = OutcomesAndAdded();
        step = InsertAdded();
      }
      if (step) {
        if (database.CommitTrans()) return AfterCommit(std::move(outcomes));
        step = Failure{Met(BatchFailureKind::kCommitInDoubt)};
      }
    } catch (const _com_error& error) {
      step = Raised(error, BatchFailureKind::kStatementFailed);
    }
    database.RollbackTrans();
    return Failure{step.Error()};
  }

  // `outcomes` once the new rows, whose COMMIT succeeded, are known to be
  // stored: where `watch` does not clear the COMMIT, they are looked up
  // first. Rows not all found mean a transaction dropped whole; rows that
  // cannot be looked up, a COMMIT whose outcome is not known.
  Result<Outcomes, BatchFailure> AfterCommit(Outcomes outcomes) {
    if (added.empty() || watch == nullptr || !watch->MayHaveDropped(database)) return outcomes;
    std::unordered_set<std::string> found;
    Step lookedUp = Unfit();
    try {
      lookedUp = ForEachShare(added, form.namesPerQuery, [&](RequestShare share) { return FindStored(share, found); });
    } catch (const _com_error& error) {
      lookedUp = Raised(error, BatchFailureKind::kCommitInDoubt);
    }
    if (!lookedUp) return Failure{As(BatchFailureKind::kCommitInDoubt, std::move(lookedUp)).Error()};
    if (found.size() == added.size()) return outcomes;
    return Failure{JudgedFailure(BatchFailureKind::kClusterAbort)};
  }

  // Reads the names `query` answers, each through `take`; fails as a
  // statement when the query does not run, and with whatever `take` fails.
  template <typename Take>
  Step ReadNames(RequestShare share, Take take) {
    const ComposedStatement query = form.namesQuery(share);
    CADORecordset rows(database);
    // The whole-batch forms have one text whatever the batch; the others
    // keep only their full share. On PostgreSQL the query kept is planned
    // once, through the index (PrepareSessionForBatches): planning 5000
    // names anew took as long as looking them up.
    if (!KeptPrepared(form.oneText || share.size() == form.namesPerQuery,
                      [&] { return rows.Open(query.executedText, CADORecordset::kQuery, query.parameters); })) {
      return Failure{Met(BatchFailureKind::kStatementFailed)};
    }
    for (std::string name; !rows.IsEOF(); rows.MoveNext()) {
      const bool read = rows.GetFieldValue(0, name);
      if (Step taken = take(read, name); !taken) return taken;
    }
    rows.Close();
    return Done{};
  }

  // Adds to `found` the names of `share` that the table holds; only the
  // batch's own names count, byte for byte.
  Step FindStored(RequestShare share, std::unordered_set<std::string>& found) {
    return ReadNames(share, [&](bool read, const std::string& name) -> Step {
      if (read && names.PlaceOf(name)) found.insert(name);
      return Done{};
    });
  }

  // Marks the names of `share` that the table holds. A name not asked for,
  // or one without a text, means that the table matched a name other than
  // byte for byte.
  Step FindRegistered(RequestShare share) {
    return ReadNames(share, [&](bool read, const std::string& name) -> Step {
      const std::optional<std::size_t> place = read ? names.PlaceOf(name) : std::nullopt;
      if (!place) return Failure{JudgedFailure(BatchFailureKind::kLooseNames)};
      registered[*place] = true;
      anyRegistered = true;
      return Done{};
    });
  }

  // What the call that just failed met, as `kind`, read before a rollback
  // can change the database's last error.
  BatchFailure Met(BatchFailureKind kind) {
    return {kind, database.GetLastFailure(), database.GetLastErrorCode(), database.GetLastErrorString()};
  }

  Step Raised(const _com_error& error, BatchFailureKind kind) {
    database.CaptureComError(error);
    return Failure{Met(kind)};
  }

  // Each request's outcome; fills `added` with the requests to insert, in
  // the order of their file names.
  Outcomes OutcomesAndAdded() {
    Outcomes results(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const std::size_t name = names.PlaceOfRequest(i);
      const bool isNew = names.Distinct()[name] == &requests[i] && !registered[name];
      results[i] = isNew ? RegistrationOutcome::kRegistered : RegistrationOutcome::kAlreadyRegistered;
      if (isNew) added.push_back(&requests[i]);
    }
    std::ranges::sort(added, {}, [](const AttachmentRequest* request) -> const std::string& {
      return request->fileName;
    });
    return results;
  }

  Step InsertAdded() {
    for (RequestShare rest(added); !rest.empty();) {
      const std::size_t share = form.insertShare(rest);
      if (Step step = Insert(rest.first(share)); !step) return step;
      rest = rest.subspan(share);
    }
    return Done{};
  }

  Step Insert(RequestShare share) {
    const bool kept = form.oneText || share.size() == kRowsPerInsert;
    bool ran = false;
    if (form.insert != nullptr) {
      const ComposedStatement insert = form.insert(share);
      ran = KeptPrepared(kept, [&] { return database.Execute(insert.executedText, insert.parameters); });
    } else {
      const ComposedRows insert = form.insertRows(share);
      ran = KeptPrepared(kept, [&] { return database.ExecuteRows(insert.executedText, insert.rows); });
    }
    if (!ran) {
      return Failure{Met(database.GetLastErrorCode() == kIntegrityViolation ? BatchFailureKind::kAnotherWriter
                                                                              : BatchFailureKind::kStatementFailed)};
    }
    // A count that does not add up (or none at all): nothing is taken for
    // granted.
    if (database.GetRecordsAffected() != static_cast<int>(share.size())) return Unfit();
    return Done{};
  }

  // Runs `statement` with its text kept prepared when `kept`: every full
  // share of a statement has the same text, so it is prepared once per
  // connection.
  template <typename Statement>
  bool KeptPrepared(bool kept, Statement statement) {
    struct ReuseScope {
      CADODatabase& database;
      ~ReuseScope() { database.SetPreparedStatementReuse(false); }
    } scope{database};
    database.SetPreparedStatementReuse(kept);
    return statement();
  }

  CADODatabase& database;
  std::span<const AttachmentRequest> requests;
  BatchNames names;
  const BatchFormRow& form;
  DroppedCommitWatch* watch;
  std::vector<bool> registered;  // by place in names.Distinct(): the table holds the name already
  bool anyRegistered = false;
  std::vector<const AttachmentRequest*> added;  // the requests to insert
};

}  // namespace

TogetherAttempt RegisterTogether(CADODatabase& database, std::span<const AttachmentRequest> requests,
                                 BatchForm form, BatchOrder order, DroppedCommitWatch* watch) {
  return Attempt(database, requests, form, watch).Run(order);
}

}  // namespace vardocket
