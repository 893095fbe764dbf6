// A batch attempt's answer (TogetherAttempt) in a form that tests compare
// and print whole: its failure kind, none once committed, and what the
// failure met.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "attachment/batch_registration.h"

namespace vardocket::testing {

// The kind of an attempt that committed.
inline constexpr std::optional<BatchFailureKind> kCommitted = std::nullopt;

struct AttemptView {
  std::optional<BatchFailureKind> kind;
  std::vector<RegistrationOutcome> outcomes;  // empty unless committed
  bool metRegisteredFile = false;
  DatabaseFailure failure = DatabaseFailure::kOther;
  HRESULT errorCode = 0;
  std::string errorText;
};

inline AttemptView View(const TogetherAttempt& attempt) {
  AttemptView view;
  view.metRegisteredFile = attempt.metRegisteredFile;
  if (attempt.outcomes) {
    view.outcomes = *attempt.outcomes;
    return view;
  }
  const BatchFailure& failure = attempt.outcomes.Error();
  view.kind = failure.kind;
  view.failure = failure.failure;
  view.errorCode = failure.errorCode;
  view.errorText = failure.errorText;
  return view;
}

}  // namespace vardocket::testing
