/*
 * Implements the same calls through the wide entry points, converting each text with NarrowToWide
 * or WideToNarrow as it crosses to or from the driver. Texts go as UTF-16, and results are made
 * narrow again only after they have been read whole. SQLGetInfo, SQLGetData and SQLBindParameter
 * lengths are in bytes, while statement texts and diagnostic messages are counted in characters,
 * and each function converts between them. BoundParameters here owns the UTF-16 copies of the text
 * parameters, so the caller's strings need not outlive the run.
 */
#include "database/odbc/odbc_text_calls.h"

#include <algorithm>
#include <climits>
#include <variant>
#include <vector>

#include "database/odbc/odbc_entry_points.h"
#include "platform/wide_text.h"

namespace vardocket::odbc {
namespace {

// Makes the reinterpret_casts between char16_t and SQLWCHAR buffers below sound.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC's wide characters are UTF-16 code units");

// The pointer is valid only while `text` lives and is not resized.
SQLWCHAR* WideArgument(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

// `length` counts characters, not bytes.
std::string NarrowResult(const SQLWCHAR* text, std::size_t length) {
  return WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

}  // namespace

short DriverConnectText(void* connection, const std::string& connectionString) {
  std::u16string wide = NarrowToWide(connectionString);
  return Odbc().driverConnect(connection, nullptr, WideArgument(wide), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT);
}

short GetInfoText(void* connection, unsigned short infoType, std::string& value) {
  SQLWCHAR buffer[512] = {};
  SQLSMALLINT length = 0;  // in bytes, as the buffer's length is
  const SQLRETURN rc = Odbc().getInfo(connection, infoType, buffer, sizeof buffer, &length);
  if (SQL_SUCCEEDED(rc)) {
    // A report of 40 bytes gives 20 characters. A truncated 1500-byte report gives 750, which is
    // cut to the 511 before the terminator.
    const std::size_t characters = static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR);
    value = NarrowResult(buffer, std::min<std::size_t>(characters, std::size(buffer) - 1));
  }
  return rc;
}

short ExecDirectText(void* statement, const std::string& text) {
  std::u16string wide = NarrowToWide(text);
  // No more characters than the text has bytes, so the length fits.
  return Odbc().execDirect(statement, WideArgument(wide), static_cast<SQLINTEGER>(wide.size()));
}

short PrepareText(void* statement, const std::string& text) {
  std::u16string wide = NarrowToWide(text);
  return Odbc().prepare(statement, WideArgument(wide), static_cast<SQLINTEGER>(wide.size()));
}

// A piece holds 511 characters plus the terminator. For 1200 characters (2400 bytes) the reports
// are 2400 (511 kept), 1378 (511 kept) and 356 bytes (178 kept). Conversion waits for the whole
// text, so a surrogate pair split across pieces is rejoined first.
short GetDataText(void* statement, unsigned short column, std::optional<std::string>& value) {
  value.reset();
  std::u16string text;
  SQLWCHAR part[512];
  for (;;) {
    SQLLEN length = 0;  // in bytes
    const SQLRETURN rc = Odbc().getData(statement, column, SQL_C_WCHAR, part, sizeof part, &length);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return rc;
    if (rc == SQL_NO_DATA || length == SQL_NULL_DATA) break;
    // A part that did not fit is cut one character short, for the terminator.
    const bool last = length != SQL_NO_TOTAL && length < static_cast<SQLLEN>(sizeof part);
    const std::size_t characters = last ? static_cast<std::size_t>(length) / sizeof(SQLWCHAR) : std::size(part) - 1;
    text.append(reinterpret_cast<const char16_t*>(part), characters);
    if (last) {
      value = NarrowResult(reinterpret_cast<const SQLWCHAR*>(text.data()), text.size());
      break;
    }
  }
  return SQL_SUCCESS;
}

// `texts` holds the UTF-16 copies that the driver reads, one slot per parameter.
struct BoundParameters::Buffers {
  std::vector<SQLINTEGER> integers;
  std::vector<std::u16string> texts;
  std::vector<SQLLEN> lengths;  // in bytes
};

BoundParameters::BoundParameters() : buffers(std::make_unique<Buffers>()) {}

BoundParameters::~BoundParameters() = default;

short BindParameters(void* statement, const StatementParameters& parameters, BoundParameters& bound) {
  // Sized once, so that nothing bound moves afterwards.
  bound.buffers->integers.assign(parameters.size(), 0);
  bound.buffers->texts.assign(parameters.size(), std::u16string());
  bound.buffers->lengths.assign(parameters.size(), 0);
  SQLRETURN rc = SQL_SUCCESS;
  for (std::size_t i = 0; i < parameters.size() && SQL_SUCCEEDED(rc); ++i) {
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    if (const auto* integer = std::get_if<std::int32_t>(&parameters[i])) {
      bound.buffers->integers[i] = *integer;
      rc = Odbc().bindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                            &bound.buffers->integers[i], 0, nullptr);
    } else {
      // UTF-16 made from the narrow code page, as the statement texts are.
      std::u16string& wide = bound.buffers->texts[i];
      wide = NarrowToWide(std::get<std::string>(parameters[i]));
      SQLLEN& length = bound.buffers->lengths[i];
      // Five characters give an indicator of 10 bytes and a column size of 5.
      length = static_cast<SQLLEN>(wide.size() * sizeof(SQLWCHAR));
      rc = Odbc().bindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                            std::max<SQLULEN>(1, wide.size()), 0, WideArgument(wide), length, &length);
    }
  }
  return rc;
}

// Each unit is two bytes, the size asserted above.
BoundTextEncoding TextEncodingForBinding() { return {SQL_C_WCHAR, SQL_WVARCHAR, sizeof(SQLWCHAR)}; }

// Yields the UTF-16 units as raw bytes in host order, so three characters become six bytes, ready
// for BindParameterRows to copy into its slots.
std::string EncodeTextForBinding(const std::string& text) {
  const std::u16string wide = NarrowToWide(text);
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
}

// Works as the narrow version does, but the message length and the buffer sizes are in characters.
bool GetDiagnosticRecord(short handleType, void* handle, short number, DiagnosticRecord& record) {
  SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
  SQLINTEGER native = 0;
  std::u16string text(1024, u'\0');  // lengths in characters here
  SQLSMALLINT length = 0;
  SQLRETURN rc = Odbc().getDiagRec(handleType, handle, number, state, &native, WideArgument(text),
                                static_cast<SQLSMALLINT>(text.size()), &length);
  if (!SQL_SUCCEEDED(rc)) return false;
  if (length >= static_cast<SQLSMALLINT>(text.size())) {
    // A longer text than the buffer holds: ask again with room for all of it.
    // The buffer's length is a SQLSMALLINT: a text beyond that is cut.
    text.assign(std::min<std::size_t>(static_cast<std::size_t>(length) + 1, SHRT_MAX), u'\0');
    rc = Odbc().getDiagRec(handleType, handle, number, state, &native, WideArgument(text),
                        static_cast<SQLSMALLINT>(text.size()), &length);
    if (!SQL_SUCCEEDED(rc)) return false;
  }
  text.resize(std::min<std::size_t>(static_cast<std::size_t>(length < 0 ? 0 : length), text.size() - 1));
  // The zero-filled state buffer is NUL-terminated, so its length is at most five.
  record = {NarrowResult(state, std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(state))),
            static_cast<long>(native), WideToNarrow(text)};
  return true;
}

}  // namespace vardocket::odbc
