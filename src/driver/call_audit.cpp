#include "driver/call_audit.h"

#include <algorithm>
#include <vector>

#include "attachment/attachment_statements.h"
#include "audit/audit_log.h"
#include "audit/outcome_words.h"
#include "database/connection_string_masking.h"
#include "settings/connection_text.h"

namespace vardocket {
namespace {

constexpr char kProgram[] = "vardocket";
constexpr char kHidden[] = "(not logged)";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, found + to.size())) {
    text.replace(found, from.size(), to);
  }
}

std::string JoinLines(const std::string& text) {
  std::string joined;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    // Every character of a line stays, blanks and tabs too: they may be a
    // value's own (a file name with a tab after a line end); the line
    // writer escapes what JSON must.
    if (end > start) {
      if (!joined.empty()) joined += " | ";
      joined.append(text, start, end - start);
    }
    start = end + 1;
  }
  return joined;
}

}  // namespace

const char* CallOutcomeName(CallOutcome outcome) {
  switch (outcome) {
    case CallOutcome::kRegistered: return outcome_words::kRegistered;
    case CallOutcome::kAlreadyRegistered: return outcome_words::kAlreadyRegistered;
    case CallOutcome::kRolledBack: return outcome_words::kRolledBack;
    case CallOutcome::kNotFound: return outcome_words::kNotFound;
    case CallOutcome::kFailed: return outcome_words::kFailed;
    case CallOutcome::kNotConfirmed: return outcome_words::kNotConfirmed;
    case CallOutcome::kConnectionOk: return "connection ok";
    case CallOutcome::kConnectionFailed: return "connection failed";
    case CallOutcome::kUsage: return "usage";
  }
  return outcome_words::kFailed;
}

CallOutcome CallOutcomeOf(RegistrationOutcome outcome) {
  switch (outcome) {
    case RegistrationOutcome::kRegistered: return CallOutcome::kRegistered;
    case RegistrationOutcome::kAlreadyRegistered: return CallOutcome::kAlreadyRegistered;
    case RegistrationOutcome::kRolledBack: return CallOutcome::kRolledBack;
    case RegistrationOutcome::kNotFound: return CallOutcome::kNotFound;
    case RegistrationOutcome::kFailed: return CallOutcome::kFailed;
    case RegistrationOutcome::kNotConfirmed: return CallOutcome::kNotConfirmed;
  }
  return CallOutcome::kFailed;
}

bool IsFailureOutcome(CallOutcome outcome) {
  return outcome == CallOutcome::kNotFound || outcome == CallOutcome::kFailed ||
         outcome == CallOutcome::kNotConfirmed ||
         outcome == CallOutcome::kConnectionFailed || outcome == CallOutcome::kUsage;
}

void AddCallMembers(JsonLine& line, const CallRecord& record) {
  line.AddText("outcome", CallOutcomeName(record.outcome));
  line.AddInteger("exit", record.exitStatus);
  line.AddInteger("ms", ElapsedMilliseconds(record.elapsed));
  if (record.request) {
    const AttachmentRequest& request = *record.request;
    const int positions = record.requestPositions;
    if (positions >= 1) line.AddInteger("firm", request.firmCode);
    if (positions >= 2) line.AddInteger("type", request.docType);
    if (positions >= 3) line.AddText("document", request.docNumber);
    if (positions >= 7) line.AddInteger("line", request.lineNumber);
    if (record.withEntity) {
      line.AddText("entity", ComposeEntityCode(request.docType, request.docNumber, request.lineNumber));
    }
    if (positions >= 4) line.AddText("file", request.fileName);
    if (positions >= 5) line.AddText("user", request.userName);
    line.AddBoolean("rollback", request.rollback);
  }
  if (!record.error.empty()) line.AddText("error", record.error);
}

void AppendCallAuditLine(const CallRecord& record) {
  AppendAuditLine(kProgram, IsFailureOutcome(record.outcome), [&](JsonLine& line) { AddCallMembers(line, record); });
}

std::string AuditErrorText(const std::string& message, const std::string& connectionText) {
  std::string text = message;
  const std::string connectionString = ConnectionStringPart(connectionText);
  // The longest form first, so that a shorter one inside it is not replaced
  // on its own and the rest left standing.
  std::vector<std::string> forms{connectionText, connectionString, MaskConnectionPasswords(connectionString)};
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& form : forms) ReplaceAll(text, form, kHidden);
  return JoinLines(MaskEchoedPasswords(text, connectionString));
}

}  // namespace vardocket
