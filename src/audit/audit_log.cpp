/*
 * Builds and writes the audit log's JSON lines. BeginAuditLine opens each line with the local
 * time, the process number and the program, and FormatAuditTime renders that time. AppendAuditLine
 * reads both destinations from the settings on every call, lets the caller add its members, then
 * writes the line to the file and to the system log.
 */
#include "audit/audit_log.h"

#include <cstdio>
#include <cstdlib>

#include "platform/append_file.h"
#include "platform/process_identity.h"
#include "platform/system_log.h"
#include "settings/audit_settings.h"

namespace vardocket {

JsonLine BeginAuditLine(std::string_view program) {
  JsonLine line;
  line.AddText("time", FormatAuditTime(BreakDownLocalTime(std::chrono::system_clock::now())));
  line.AddInteger("pid", static_cast<std::int64_t>(CurrentProcessNumber()));
  line.AddText("program", program);
  return line;
}

std::string FormatAuditTime(const LocalTimeParts& time) {
  const int offset = std::abs(time.offsetMinutes);
  char text[64];
  // The sign comes from offsetMinutes and the digits from its absolute value, so -330 gives
  // "-05:30". snprintf cuts the text at the buffer's end rather than writing past it.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second, time.millisecond, time.offsetMinutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return text;
}

std::int64_t ElapsedMilliseconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void AppendAuditLine(std::string_view program, bool failure, const std::function<void(JsonLine&)>& addMembers) {
  // Whatever goes wrong here (even memory running out) ends here: the log
  // must never change what the call does.
  try {
    const std::string logFile = ReadLogFilePath();
    const bool systemLog = ReadSystemLogSetting();
    // With neither destination set, it returns before addMembers runs, so the caller's members are
    // never composed.
    if (logFile.empty() && !systemLog) return;
    JsonLine line = BeginAuditLine(program);
    addMembers(line);
    const std::string text = line.Text();
    // The line end is joined to the text first, so the line and its end go out in a single append.
    if (!logFile.empty()) AppendToFile(logFile, text + "\n");
    if (systemLog) SendToSystemLog(text, failure);
  } catch (...) {
  }
}

}  // namespace vardocket
