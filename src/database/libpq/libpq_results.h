// What the session reads from libpq's results: rows as text, and the
// notices that tell of a commit its synchronous standby did not confirm.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct pg_result;

namespace vardocket::libpq {

// One row of a query's answer: each value as text, nullopt for NULL.
using TextRow = std::vector<std::optional<std::string>>;

// Appends every row of `result` to `rows`: values as text, nullopt for NULL.
void ReadRows(const pg_result* result, std::vector<TextRow>& rows);

// libpq's notice receiver; `argument` is the bool to set when `notice` says
// that a COMMIT's wait for the synchronous standby was cancelled.
void ReceiveNotice(void* argument, const pg_result* notice);

}  // namespace vardocket::libpq
