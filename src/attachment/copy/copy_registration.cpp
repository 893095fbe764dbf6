#include "attachment/copy/copy_registration.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "attachment/batch_names.h"

namespace vardocket {
namespace {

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

using Outcomes = std::vector<RegistrationOutcome>;
using Step = Result<Done, BatchFailure>;

class CopyAttempt {
 public:
  CopyAttempt(libpq::Session& session, std::span<const AttachmentRequest> requests)
      : session(session), names(requests) {}

  TogetherAttempt Run(BatchOrder order) { return RunTogetherInOrder(*this, order); }

 private:
  template <typename Way>
  friend TogetherAttempt vardocket::RunTogetherInOrder(Way& way, BatchOrder order);

  // Every distinct file of the batch copied in one transaction.
  Result<Outcomes, BatchFailure> InsertAll() {
    Outcomes outcomes = names.Outcomes(registered, added);
    return Committed(std::move(outcomes), CopyAdded());
  }

  // The names query, then the COPY of the rest in a transaction. The query
  // runs before the transaction, in one exchange with the server instead of
  // three: what it finds is no more certain inside one (another writer may
  // store a file after it either way, which the COPY then meets), and a batch
  // whose files are all there needs no transaction at all.
  Result<Outcomes, BatchFailure> NamesFirst() {
    if (Step found = FindRegistered(); !found) return Failure{found.Error()};
    Outcomes outcomes = names.Outcomes(registered, added);
    if (added.empty()) return outcomes;
    return Committed(std::move(outcomes), CopyAdded());
  }

  // `outcomes` once the transaction that `copied` left open commits; else
  // the transaction rolled back and why.
  Result<Outcomes, BatchFailure> Committed(Outcomes outcomes, Step copied) {
    if (copied) {
      if (session.Commit()) return outcomes;
      copied = Failure{Met(BatchFailureKind::kCommitInDoubt)};
    }
    session.Rollback();
    return Failure{copied.Error()};
  }

  Step FindRegistered() {
    std::vector<libpq::TextRow> rows;
    if (!session.QueryPrepared(kNamesQuery, rows, NamesArray(names.Distinct()))) {
      return Failure{Met(BatchFailureKind::kStatementFailed)};
    }
    for (const libpq::TextRow& row : rows) {
      // A name not asked for, or none at all, means that the table matched
      // a name other than byte for byte.
      const std::optional<std::size_t> place =
          row.empty() || !row[0] ? std::nullopt : names.PlaceOf(*row[0]);
      if (!place) return Failure{JudgedFailure(BatchFailureKind::kLooseNames)};
      registered[*place] = true;
      anyRegistered = true;
    }
    return Done{};
  }

  // The transaction begun and the COPY of `added`, with the transaction's
  // SYSDATE, in one exchange.
  Step CopyAdded() {
    if (added.empty()) return Done{};
    std::int64_t stored = -1;
    const auto writeRows = [this](const libpq::TextRow& sysdate, const libpq::Session::CopyDataSink& sink) {
      return sysdate.size() == 1 && sysdate[0] && StreamCopyRows(added, *sysdate[0], sink);
    };
    if (!session.BeginAndCopyIn(kSysdateQuery, kCopyStatement, writeRows, stored)) {
      return Failure{Met(session.LastError().code == kIntegrityViolation ? BatchFailureKind::kAnotherWriter
                                                                          : BatchFailureKind::kStatementFailed)};
    }
    // A count that does not add up is not taken for granted.
    if (stored != static_cast<std::int64_t>(added.size())) return Failure{JudgedFailure(BatchFailureKind::kUnfit)};
    return Done{};
  }

  // What the call that just failed met, as `kind`, kept before a rollback
  // can change the session's last error.
  BatchFailure Met(BatchFailureKind kind) const {
    const libpq::SessionError& error = session.LastError();
    return {kind, error.failure, error.code, error.description};
  }

  libpq::Session& session;
  BatchNames names;
  std::vector<bool> registered;  // by place in names.Distinct(): the table holds the name already
  bool anyRegistered = false;
  std::vector<const AttachmentRequest*> added;  // the requests to copy
};

}  // namespace

TogetherAttempt RegisterTogetherByCopy(libpq::Session& session, std::span<const AttachmentRequest> requests,
                                       BatchOrder order) {
  return CopyAttempt(session, requests).Run(order);
}

}  // namespace vardocket
