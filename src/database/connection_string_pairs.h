// The key=value pairs of an ODBC connection string, read the way the driver
// manager reads them: pairs end at ';', and a value in braces may hold ';'
// ("}}" standing for one closing brace in it). A piece without '=' is no pair.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardocket {

struct ConnectionStringPair {
  std::string_view key;    // as written, blanks included
  std::size_t valueBegin;  // the value as written: text[valueBegin, valueEnd)
  std::size_t valueEnd;
  std::string value;  // blanks around it and its braces removed
};

// The pairs of `text`, in order; they point into `text`.
std::vector<ConnectionStringPair> SplitConnectionString(std::string_view text);

// True when `key` names `name`, any case of ASCII letters, blanks around it ignored.
bool ConnectionStringKeyIs(std::string_view key, std::string_view name);

// The value of the first pair of `text` whose key is `name` (braces removed),
// or nullopt when no pair names it.
std::optional<std::string> FindConnectionStringValue(std::string_view text, std::string_view name);

}  // namespace vardocket
