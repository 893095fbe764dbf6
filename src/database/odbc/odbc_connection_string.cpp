/*
 * Builds the text handed to SQLDriverConnect from the caller's connection string, the optional
 * user id and password, and the driver's time-out options. It also keeps passwords out of what
 * errors show. ConnectionTextFor's result is the `connectionText` that the other two functions
 * take, so their masking also covers a PWD appended here.
 */
#include "database/odbc/odbc_connection_string.h"

#include <optional>

#include "database/connection_string_masking.h"
#include "database/connection_string_pairs.h"
#include "database/odbc/driver_timeout_options.h"

namespace vardocket::odbc {
namespace {

// A value for a connection string, braced so that ';' and '}' in it survive.
std::string Braced(const std::string& value) {
  // Bracing lets a value hold ';' and '}'; each '}' inside is doubled, so "a}b" becomes "{a}}b}".
  std::string braced = "{";
  for (char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  return braced + "}";
}

}  // namespace

std::string ConnectionTextFor(const std::string& connectionString, const std::string& userId,
                              const std::string& password, long connectionTimeout, long commandTimeout) {
  std::string text = connectionString;
  if (!userId.empty()) text += ";UID=" + Braced(userId);
  if (!password.empty()) text += ";PWD=" + Braced(password);
  return WithDriverTimeoutOptions(text, connectionTimeout, commandTimeout);
}

std::string SourceBeforeConnecting(const std::string& connectionString, const std::string& connectionText) {
  // DRIVER wins over DSN; a missing key and an empty value are treated alike, both falling through
  // to the next choice.
  std::string name = FindConnectionStringValue(connectionString, "DRIVER").value_or("");
  if (name.empty()) name = FindConnectionStringValue(connectionString, "DSN").value_or("");
  return MaskEchoedPasswords(name.empty() ? kGenericSource : name, connectionText);
}

_com_error WithPasswordsMasked(const _com_error& error, const std::string& connectionText) {
  // With neither text present there is nothing to mask, so the error is returned untouched.
  if (!error.Source() && !error.Description()) return error;
  const auto masked = [&](const std::optional<std::string>& field) {
    return field ? std::optional<std::string>(MaskEchoedPasswords(*field, connectionText)) : std::nullopt;
  };
  const std::optional<std::string> source = masked(error.Source());
  const std::optional<std::string> description = masked(error.Description());
  // An error that masking left unchanged is returned as is. Otherwise it is rebuilt, with an
  // absent field given as "" and the failure classification carried over.
  if (source == error.Source() && description == error.Description()) return error;
  _com_error result(error.Error(), source.value_or(""), description.value_or(""));
  result.SetFailure(error.Failure());
  return result;
}

}  // namespace vardocket::odbc
