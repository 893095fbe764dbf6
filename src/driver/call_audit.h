// The audit log's line for one call of vardocket (audit/audit_log.h): what
// the call was asked, what came of it and how long it took. Written once the
// outcome is known, before the outcome's message is shown, so a message box
// that nobody closes never keeps the line from the log.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "attachment/attachment_request.h"
#include "attachment/register_attachment.h"
#include "audit/json_line.h"

namespace vardocket {

enum class CallOutcome {
  kRegistered,
  kAlreadyRegistered,
  kRolledBack,
  kNotFound,
  kFailed,
  // Committed on the primary server, not confirmed by its synchronous standby.
  kNotConfirmed,
  kConnectionOk,
  kConnectionFailed,
  kUsage,
};

// "registered", "already registered", "rolled back", "not found", "failed",
// "not confirmed", "connection ok", "connection failed", "usage".
const char* CallOutcomeName(CallOutcome outcome);

CallOutcome CallOutcomeOf(RegistrationOutcome outcome);

// True for the outcomes that tell of a failure (the system log's err
// priority): not found, failed, not confirmed, connection failed and usage.
bool IsFailureOutcome(CallOutcome outcome);

struct CallRecord {
  CallOutcome outcome = CallOutcome::kFailed;
  int exitStatus = 0;
  std::chrono::steady_clock::duration elapsed{};
  // The request's members ("firm", "type", "document", "file", "user",
  // "line", "rollback"), where the call has them: a registration has them
  // all; a wrong count only those of the argument positions it was given.
  std::optional<AttachmentRequest> request;
  int requestPositions = 7;
  // "entity", for a call that composed it (a registration or rollback).
  bool withEntity = false;
  // The failure message, one line without the connection string
  // (AuditErrorText); empty for a success.
  std::string error;
};

// The members after "time", "pid" and "program", in this order: outcome,
// exit, ms, firm, type, document, line, entity, file, user, rollback, error.
void AddCallMembers(JsonLine& line, const CallRecord& record);

// Writes the line of `record` (program "vardocket") where the settings say.
void AppendCallAuditLine(const CallRecord& record);

// `message`, a text the call showed, for the line's "error": its lines
// joined by " | ", empty ones left out, every other character kept, the connection
// string (as given, and as messages show it with its passwords masked)
// replaced by "(not logged)", and every password of it masked wherever a
// driver echoed it.
std::string AuditErrorText(const std::string& message, const std::string& connectionText);

}  // namespace vardocket
