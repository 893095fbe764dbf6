/*
 * Implements the component's text-carrying ODBC calls through the narrow entry points, so each
 * std::string passes to and from the driver as bytes unchanged. Each function wraps one or two
 * Odbc() calls and returns the driver's return code, or a bool for diagnostics. The readers
 * (GetInfoText, GetDataText, GetDiagnosticRecord) copy driver output into strings and handle texts
 * longer than their buffers. BindParameters leaves pointers with the driver into BoundParameters
 * and into the caller's strings, so both must stay alive and unchanged until the statement has
 * run.
 */
#include "database/odbc/odbc_text_calls.h"

#include <algorithm>
#include <climits>
#include <variant>
#include <vector>

#include "database/odbc/odbc_entry_points.h"

#if defined(UNICODE) || defined(_UNICODE)
#error "These calls use the narrow ODBC entry points: texts are bytes of the locale's code page."
#endif

namespace vardocket::odbc {

// There is no window handle and no output buffer, and the text is passed as SQL_NTS, so the driver
// reads it only up to its first NUL.
short DriverConnectText(void* connection, const std::string& connectionString) {
  return Odbc().driverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                          SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
}

short GetInfoText(void* connection, unsigned short infoType, std::string& value) {
  char buffer[512] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = Odbc().getInfo(connection, infoType, buffer, sizeof buffer, &length);
  if (SQL_SUCCEEDED(rc)) {
    // A truncated value reports its full length, so the count is clamped to the 511 bytes before
    // the terminator. A report of 600 keeps 511 bytes, and a negative report keeps none.
    value.assign(buffer, std::clamp<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), 0,
                                                 sizeof buffer - 1));
  }
  return rc;
}

// The explicit byte length, not SQL_NTS, sends a text with embedded NULs whole. RunStatement
// refuses texts over INT_MAX before they get here.
short ExecDirectText(void* statement, const std::string& text) {
  return Odbc().execDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data())),
                       static_cast<SQLINTEGER>(text.size()));
}

short PrepareText(void* statement, const std::string& text) {
  return Odbc().prepare(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data())),
                    static_cast<SQLINTEGER>(text.size()));
}

// Each SQLGetData call returns the next piece and reports the bytes left before it. For a
// 2500-byte text the reports are 2500 (1023 kept), 1477 (1023 kept) and 454 (last, 454 kept),
// which makes 2500 in all. A NULL leaves `value` empty, while an empty text gives "".
short GetDataText(void* statement, unsigned short column, std::optional<std::string>& value) {
  value.reset();
  std::string text;
  char part[1024];
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN rc = Odbc().getData(statement, column, SQL_C_CHAR, part, sizeof part, &length);
    // On an error `value` stays reset, even if pieces were read.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return rc;
    // A first call answering SQL_NO_DATA still returns SQL_SUCCESS with no value.
    if (rc == SQL_NO_DATA || length == SQL_NULL_DATA) break;
    // A part that did not fit is cut one byte short, for the terminator.
    const bool last = length != SQL_NO_TOTAL && length < static_cast<SQLLEN>(sizeof part);
    text.append(part, last ? static_cast<std::size_t>(length) : sizeof part - 1);
    if (last) {
      value = std::move(text);
      break;
    }
  }
  return SQL_SUCCESS;
}

// Holds copies of the integer values and every parameter's length indicator. Texts are bound in
// place in the caller's strings.
struct BoundParameters::Buffers {
  std::vector<SQLINTEGER> integers;
  std::vector<SQLLEN> lengths;
};

BoundParameters::BoundParameters() : buffers(std::make_unique<Buffers>()) {}

BoundParameters::~BoundParameters() = default;

// Parameters are numbered from 1 in the order given. Binding stops at the first failure and
// returns its code. An empty list binds nothing and returns SQL_SUCCESS.
short BindParameters(void* statement, const StatementParameters& parameters, BoundParameters& bound) {
  // Sized once, so that nothing bound moves afterwards.
  bound.buffers->integers.assign(parameters.size(), 0);
  bound.buffers->lengths.assign(parameters.size(), 0);
  SQLRETURN rc = SQL_SUCCESS;
  for (std::size_t i = 0; i < parameters.size() && SQL_SUCCEEDED(rc); ++i) {
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLLEN& length = bound.buffers->lengths[i];
    if (const auto* integer = std::get_if<std::int32_t>(&parameters[i])) {
      bound.buffers->integers[i] = *integer;
      // A null indicator pointer tells the driver that the value is never NULL, and its fixed size
      // makes the lengths unused.
      rc = Odbc().bindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                            &bound.buffers->integers[i], 0, nullptr);
    } else {
      // The bytes as they are: every driver stores SQL_C_CHAR data unchanged
      // through the narrow entry points, as it does statement texts.
      const std::string& text = std::get<std::string>(parameters[i]);
      length = static_cast<SQLLEN>(text.size());
      // An empty text is declared one character wide while its indicator stays 0.
      rc = Odbc().bindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            std::max<SQLULEN>(1, text.size()), 0, const_cast<char*>(text.data()), length, &length);
    }
  }
  return rc;
}

// Tells BindParameterRows which C and SQL types to use and that each unit is one byte.
BoundTextEncoding TextEncodingForBinding() { return {SQL_C_CHAR, SQL_VARCHAR, 1}; }

std::string EncodeTextForBinding(const std::string& text) { return text; }

// Returns false when the driver has no record `number` or fails. A 1500-byte message overflows the
// first 1024-byte buffer, so it is read again into 1501 bytes and resized to 1500.
bool GetDiagnosticRecord(short handleType, void* handle, short number, DiagnosticRecord& record) {
  SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
  SQLINTEGER native = 0;
  std::string text(1024, '\0');
  SQLSMALLINT length = 0;
  SQLRETURN rc = Odbc().getDiagRec(handleType, handle, number, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                               static_cast<SQLSMALLINT>(text.size()), &length);
  if (!SQL_SUCCEEDED(rc)) return false;
  if (length >= static_cast<SQLSMALLINT>(text.size())) {
    // A longer text than the buffer holds: ask again with room for all of it.
    // The buffer's length is a SQLSMALLINT: a text beyond that is cut.
    text.assign(std::min<std::size_t>(static_cast<std::size_t>(length) + 1, SHRT_MAX), '\0');
    rc = Odbc().getDiagRec(handleType, handle, number, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                       static_cast<SQLSMALLINT>(text.size()), &length);
    if (!SQL_SUCCEEDED(rc)) return false;
  }
  // The driver writes at most size - 1 bytes and a NUL; a cut text keeps what fits.
  text.resize(std::min<std::size_t>(static_cast<std::size_t>(length < 0 ? 0 : length), text.size() - 1));
  // The zeroed six-byte state buffer ends in a NUL, so at most five characters are read.
  record = {reinterpret_cast<const char*>(state), static_cast<long>(native), std::move(text)};
  return true;
}

}  // namespace vardocket::odbc
