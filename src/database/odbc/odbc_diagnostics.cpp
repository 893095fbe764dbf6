#include "database/odbc/odbc_diagnostics.h"

#include "database/odbc/odbc_headers.h"

#include <cstdio>

#include "database/odbc/odbc_text_calls.h"
#include "database/odbc/sqlstate_map.h"
#include "platform/ascii_text.h"

namespace vardocket::odbc {
namespace {

bool IsWarningState(const std::string& sqlState) { return sqlState.rfind("01", 0) == 0; }

// Trailing line ends and blanks carry nothing and would break the layout of
// the texts that show the description.
std::string_view WithoutTrailingSpace(std::string_view text) {
  while (!text.empty() && IsAsciiWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The text after the leading tags, where the message proper starts.
std::string_view MessageBody(std::string_view message) {
  while (!message.empty() && message.front() == '[') {
    const std::size_t close = message.find(']');
    if (close == std::string_view::npos) break;
    message.remove_prefix(close + 1);
  }
  return message;
}

}  // namespace

std::vector<DiagnosticRecord> ReadDiagnostics(HandleKind kind, void* handle) {
  std::vector<DiagnosticRecord> records;
  if (handle == nullptr) return records;
  const SQLSMALLINT type = SqlHandleType(kind);
  DiagnosticRecord record;
  for (SQLSMALLINT number = 1; GetDiagnosticRecord(type, handle, number, record); ++number) {
    records.push_back(std::move(record));
  }
  return records;
}

bool CheckReturn(short returnCode, HandleKind kind, void* handle, std::string_view fallbackSource) {
  if (SQL_SUCCEEDED(returnCode)) return true;
  if (returnCode == SQL_NO_DATA) return false;
  throw MakeOdbcError(ReadDiagnostics(kind, handle), fallbackSource);
}

std::string ReportingComponent(std::string_view message) {
  std::string_view previous;
  std::string_view innermost;
  while (!message.empty() && message.front() == '[') {
    const std::size_t close = message.find(']');
    if (close == std::string_view::npos) break;
    previous = innermost;
    innermost = message.substr(1, close - 1);
    message.remove_prefix(close + 1);
  }
  // The driver manager tags its own messages with its vendor, then a generic
  // component word that alone would not tell which driver manager spoke.
  if (innermost == "Driver Manager" && !previous.empty()) {
    return std::string(previous) + " " + std::string(innermost);
  }
  return std::string(innermost);
}

_com_error MakeOdbcError(const std::vector<DiagnosticRecord>& records, std::string_view fallbackSource) {
  if (records.empty()) return _com_error(kE_FAIL);
  const DiagnosticRecord* deciding = &records.front();
  for (const DiagnosticRecord& record : records) {
    if (!IsWarningState(record.sqlState)) {
      deciding = &record;
      break;
    }
  }
  std::string source = ReportingComponent(deciding->message);
  if (source.empty()) source = std::string(fallbackSource);
  const DiagnosticKey key{deciding->sqlState, deciding->nativeError, source, MessageBody(deciding->message)};
  const HRESULT code = MapDiagnosticToHresult(key);
  // Before `source`, which the key looks into, is moved into the error.
  const DatabaseFailure failure = ClassifyDiagnostic(key);

  std::string description;
  for (const DiagnosticRecord& record : records) {
    if (!description.empty()) description += '\n';
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, " (SQLSTATE %s, native error %ld)", record.sqlState.c_str(),
                  record.nativeError);
    description.append(WithoutTrailingSpace(record.message));
    description += suffix;
  }
  _com_error error(code, std::move(source), std::move(description));
  error.SetFailure(failure);
  return error;
}

}  // namespace vardocket::odbc
