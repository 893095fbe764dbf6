// RegisterTogether (batch_registration.h) for PostgreSQL through libpq: a
// batch's new rows go in by one COPY ... FROM STDIN instead of an INSERT of
// arrays, which the server reads in a fraction of the time. The rule is
// RegisterTogether's, outcome for outcome: in insert-first order every
// distinct file of the batch is copied at once, and a COPY that the unique
// index on FILE_NAME refuses is rolled back and the batch goes names first;
// in names-first order one query (the names as one array value) finds the
// files the table has, and only the rest are copied. A file named twice in
// a batch is already registered the second time. Each stored row holds what
// the single INSERT stores for its request: the entity code, the texts byte
// for byte, and SYSDATE as the transaction's LOCALTIMESTAMP(0).
//
// The answer is a TogetherAttempt, its failures of the kinds RegisterTogether
// gives for the same events: a COPY that the unique index refuses is
// kAnotherWriter, any other failing call kStatementFailed, a failing COMMIT
// kCommitInDoubt (a COMMIT the synchronous standby did not confirm with
// DatabaseFailure::kCommitNotConfirmed, one with no answer in time with
// kTimeoutExpired). The error text is the server's own, with its SQLSTATE.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "attachment/attachment_request.h"
#include "attachment/batch_registration.h"
#include "database/libpq/libpq_session.h"

namespace vardocket {

// REQUIRES: `session` is open with no transaction, and reaches the database
// of the import's ODBC connection (libpq::ProveSameDatabase); no request is
// a rollback; kInsertFirst only where FileNamesAreUnique.
TogetherAttempt RegisterTogetherByCopy(libpq::Session& session, std::span<const AttachmentRequest> requests,
                                       BatchOrder order = BatchOrder::kNamesFirst);

// The rows of `requests` as COPY's text form, in the columns of
// kCopyColumns, with `sysdate` as LAST_UPD_DATE, given to `sink` in chunks
// of whole rows, each about kCopyChunkBytes or more, as they are made, so
// that the server reads the first rows while the next are made. Stops at
// the first chunk `sink` refuses (false).
inline constexpr std::size_t kCopyChunkBytes = 64 * 1024;
bool StreamCopyRows(std::span<const AttachmentRequest* const> requests, std::string_view sysdate,
                    const libpq::Session::CopyDataSink& sink);

// The COPY statement that StreamCopyRows' rows are sent with.
extern const char kCopyStatement[];

}  // namespace vardocket
