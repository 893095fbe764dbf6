// The import's results for what the registration rule did to its records.
#pragma once

#include <string>
#include <vector>

#include "attachment/register_attachment.h"
#include "import/database/batch_importer.h"

namespace vardocket {

// The import's name for what the registration rule did.
RecordOutcome RecordOutcomeOf(RegistrationOutcome outcome);

// One result a request, for a batch done together.
std::vector<BatchItemResult> RecordResultsOf(const std::vector<RegistrationOutcome>& outcomes);

// A record that failed with `message`.
BatchItemResult FailedItem(std::string message);

// Whether a COMMIT that failed with `failure` and `code` may have stored its
// transaction all the same, or may still do so.
bool CommitOutcomeOpen(DatabaseFailure failure, HRESULT code);

}  // namespace vardocket
