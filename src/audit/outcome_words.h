// The words that name what happened to a file: the audit line's `outcome`,
// the import's report, summary and counts all use them, so that a script
// reading any of them matches one spelling.
#pragma once

namespace vardocket::outcome_words {

inline constexpr char kRegistered[] = "registered";
inline constexpr char kAlreadyRegistered[] = "already registered";
inline constexpr char kRolledBack[] = "rolled back";
inline constexpr char kNotFound[] = "not found";
inline constexpr char kFailed[] = "failed";
inline constexpr char kNotConfirmed[] = "not confirmed";
inline constexpr char kNotReached[] = "not reached";

}  // namespace vardocket::outcome_words
