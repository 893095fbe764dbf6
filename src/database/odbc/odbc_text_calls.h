// The ODBC calls that carry texts, each taking and giving narrow texts in the
// process's code page. Which entry points they use depends on the platform:
// - Linux (unixODBC): the narrow (A) ones, through which every driver stores
//   and returns the bytes exactly as given, in any locale; the wide ones fail
//   in the C locale, and a driver without wide functions of its own (SQLite3)
//   corrupts characters outside the BMP through them.
// - Windows: the wide (W) ones, the texts converted from and to the process's
//   narrow code page (ANSI, or UTF-8 in the bulk import) by the platform
//   layer, so the driver gets UTF-16 whatever code page the driver manager
//   would otherwise assume.
// Text parameters follow the same rule: SQL_C_CHAR bytes on Linux, SQL_C_WCHAR
// converted from the narrow code page on Windows.
// Everything else about the component is the same on both.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "database/odbc/odbc_types.h"
#include "database/statement_parameters.h"

namespace vardocket::odbc {

// SQLDriverConnect without a window and without a prompt.
short DriverConnectText(void* connection, const std::string& connectionString);

// SQLGetInfo of a text item; `value` is set on success.
short GetInfoText(void* connection, unsigned short infoType, std::string& value);

// SQLExecDirect of `text`, which holds at most INT_MAX bytes.
short ExecDirectText(void* statement, const std::string& text);

// SQLPrepare of `text`, which holds at most INT_MAX bytes.
short PrepareText(void* statement, const std::string& text);

// What the driver reads bound parameters from when the statement runs: the
// converted texts and the length indicators. It stays in place from
// BindParameters until the statement has run.
class BoundParameters {
 public:
  // Not copyable: the driver holds the addresses of the buffers.
  BoundParameters();
  ~BoundParameters();

  struct Buffers;
  std::unique_ptr<Buffers> buffers;
};

// The value of column `column` (from 1) of the row just fetched, as text, by
// SQLGetData in as many parts as it takes; `value` stays empty for NULL.
// Returns the first return code that is not a success, or the last one.
short GetDataText(void* statement, unsigned short column, std::optional<std::string>& value);

// SQLBindParameter of each of `parameters` as an input parameter, numbered
// from 1 in order: integers as SQL_INTEGER, texts as variable-length
// character data of their own length (an empty text is an empty text, not
// NULL). The texts are read from `parameters` themselves or from `bound`,
// both of which must outlive the execution. Returns the first return code
// that is not a success, or the last one.
short BindParameters(void* statement, const StatementParameters& parameters, BoundParameters& bound);

// How this build hands a bound text to the driver: its C and SQL types,
// and its bytes (the text itself with the narrow entry points, UTF-16 with
// the wide ones) in units of `unitBytes`.
struct BoundTextEncoding {
  short cType;
  short sqlType;
  std::size_t unitBytes;
};
BoundTextEncoding TextEncodingForBinding();
std::string EncodeTextForBinding(const std::string& text);

// Diagnostic record `number` (from 1) of `handle`, whose ODBC handle type is
// `handleType`; false when there is no such record.
bool GetDiagnosticRecord(short handleType, void* handle, short number, DiagnosticRecord& record);

}  // namespace vardocket::odbc
