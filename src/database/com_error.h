// The error object that a failing data-access call raises: its HRESULT code,
// the code's meaning, and the source and description reported by the component
// that failed. Source and description are absent when nothing was reported;
// they are then shown as "(null)".
#pragma once

#include <optional>
#include <string>

#include "platform/error_codes.h"

namespace vardocket {

// What a database failure means for the statement that met it, beyond its
// HRESULT: whether its outcome is known, and whether trying again can help.
enum class DatabaseFailure {
  kOther,
  // The session with the server is gone (the server stopped, crashed or
  // failed over, the network went): a statement that met it may or may not
  // have been carried out.
  kConnectionLost,
  // A serialization failure or deadlock, or a cluster's certification
  // conflict: the server rolled the transaction back, and the same work may
  // simply be tried again.
  kTransactionConflict,
  // A commit that the server carried out locally while its wait for the
  // synchronous standby was cancelled: stored on the primary, not confirmed
  // by the standby.
  kCommitNotConfirmed,
  // The database cannot store anything now: its disk is full, it takes no
  // writes (a read-only file or server), or its storage fails. Every later
  // write would fail the same way, whatever its values.
  kCannotStore,
};

class _com_error {
 public:
  // An error without error information: no source, no description.
  explicit _com_error(HRESULT code);
  _com_error(HRESULT code, std::string source, std::string description);

  HRESULT Error() const { return code; }
  // The code's meaning, worked out on first request and then kept.
  const std::string& ErrorMessage() const;
  const std::optional<std::string>& Source() const { return source; }
  const std::optional<std::string>& Description() const { return description; }
  // kOther unless the component that raised the error said otherwise.
  DatabaseFailure Failure() const { return failure; }
  void SetFailure(DatabaseFailure kind) { failure = kind; }

 private:
  HRESULT code;
  std::optional<std::string> source;
  std::optional<std::string> description;
  DatabaseFailure failure = DatabaseFailure::kOther;
  mutable std::optional<std::string> codeMeaning;
};

// The meaning of an HRESULT: the usual system text where we know one, else
// "IDispatch error #n" for the facility's dispatch errors (kFirstDispatchError
// to kLastDispatchError), else "Unknown error 0x...".
std::string DescribeHresult(HRESULT code);

// A source or description as printed: the text, or "(null)" when absent.
std::string PrintableErrorField(const std::optional<std::string>& field);

}  // namespace vardocket
