#include "driver/command_line.h"

#include <algorithm>
#include <chrono>

#include "driver/call_audit.h"
#include "driver/connection_test.h"
#include "driver/registration_run.h"
#include "platform/decimal_conversion.h"
#include "platform/multibyte_text.h"
#include "settings/messages.h"

namespace vardocket {
namespace {

constexpr int kMinArguments = 1;
constexpr int kMaxArguments = 7;
// Without a document type and a document number a registration has no entity
// code to compose; one or two arguments are answered like a wrong count. Three
// go ahead, with an empty file name.
constexpr int kRequiredRegistrationArguments = 3;

// The answer to a wrong number of arguments, as callers know it (spelling
// included); its line ends are the "\n" inside it.
constexpr char kUsageText[] =
    "Wrong number of arguments, correct usage of software is:\n\nVardocket.exe \"FirmCode\" \"DocType\" "
    "\"DocNumber\" \"FileName\" [\"UserName\"] [\"Description\"] [\"LineNumber\"] [\"/rollback\"]\nwhere "
    "[\"username\"] and [\"description\"] and [\"/rollback\"] are optional\n/rollback parameter will reverse "
    "insertion of last attached file (assuming same parameters were used), /rollback flag must be last "
    "paramater.\n\nor:\nVardocket.exe test\njust to test the connection to the database\n";

}  // namespace

const std::string& UsageText() {
  static const std::string text = kUsageText;
  return text;
}

std::string ComposeCommandLineEcho(int argc, const char* const* argv) {
  std::string echo = argc > 0 && argv[0] ? argv[0] : "";
  for (int i = 1; i < argc; ++i) {
    echo += " \"";
    echo += argv[i];
    echo += '"';
  }
  return echo;
}

bool ScanForRollback(int argc, const char* const* argv) {
  bool rollback = false;
  for (int i = 1; i < argc; ++i) {
    if (LowerCaseText(argv[i]) == "/rollback") rollback = true;
  }
  return rollback;
}

bool IsConnectionTestCall(const char* firstArgument) { return ContainsText(firstArgument, "test"); }

AttachmentRequest FillAttachmentRequest(int argc, const char* const* argv) {
  AttachmentRequest request;
  auto argument = [&](int position) -> const char* { return position < argc ? argv[position] : nullptr; };
  if (const char* value = argument(1)) request.firmCode = ConvertDecimal(value);
  if (const char* value = argument(2)) request.docType = ConvertDecimal(value);
  if (const char* value = argument(3)) request.docNumber = value;
  if (const char* value = argument(4)) request.fileName = value;
  if (const char* value = argument(5)) request.userName = value;
  if (const char* value = argument(6)) request.description = value;
  if (const char* value = argument(7)) request.lineNumber = ConvertDecimal(value);
  request.rollback = ScanForRollback(argc, argv);
  return request;
}

namespace {

using Clock = std::chrono::steady_clock;

// A wrong count: the usage text, noted with the request members of the
// positions the call was given.
int EndWithUsage(int argc, const char* const* argv, Clock::time_point start) {
  CallRecord record;
  record.outcome = CallOutcome::kUsage;
  record.exitStatus = -1;
  record.elapsed = Clock::now() - start;
  if (argc > 1) {
    record.request = FillAttachmentRequest(argc, argv);
    record.requestPositions = std::min(argc - 1, kMaxArguments);
  }
  record.error = AuditErrorText(UsageText(), "");
  AppendCallAuditLine(record);
  ShowMessage(UsageText());
  return -1;
}

}  // namespace

// Each path notes its outcome in the audit log once it is known, and only
// then shows the outcome's message, which may wait for a person.
int RunCommandLine(int argc, const char* const* argv) {
  const Clock::time_point start = Clock::now();
  LogDetailed(ComposeCommandLineEcho(argc, argv));
  const int arguments = argc - 1;
  if (arguments < kMinArguments || arguments > kMaxArguments) return EndWithUsage(argc, argv, start);
  if (IsConnectionTestCall(argv[1])) {
    const ConnectionTestEnd end = TestConnectionToOutcome();
    CallRecord record;
    record.outcome = end.connected ? CallOutcome::kConnectionOk : CallOutcome::kConnectionFailed;
    record.exitStatus = 0;
    record.elapsed = Clock::now() - start;
    record.error = end.auditError;
    AppendCallAuditLine(record);
    ShowMessage(end.message);
    return 0;
  }
  if (arguments < kRequiredRegistrationArguments) return EndWithUsage(argc, argv, start);
  const AttachmentRequest request = FillAttachmentRequest(argc, argv);
  const RegistrationRunEnd end = RunRegistrationToOutcome(request, argc, argv);
  CallRecord record;
  record.outcome = CallOutcomeOf(end.outcome);
  record.exitStatus = end.exitStatus;
  record.elapsed = Clock::now() - start;
  record.request = request;
  record.withEntity = true;
  record.error = end.auditError;
  AppendCallAuditLine(record);
  ShowRunMessages(end);
  return end.exitStatus;
}

}  // namespace vardocket
