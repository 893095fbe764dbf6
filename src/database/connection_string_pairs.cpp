/*
 * Splits an ODBC connection string into key=value pairs from left to right. Each pair keeps its
 * key as a view into the text, the raw range of its value, and the value with its braces and
 * blanks removed. FindConnectionStringValue returns the first pair whose key matches.
 */
#include "database/connection_string_pairs.h"

#include "platform/ascii_text.h"

namespace vardocket {

std::vector<ConnectionStringPair> SplitConnectionString(std::string_view text) {
  constexpr std::size_t npos = std::string_view::npos;
  std::vector<ConnectionStringPair> pairs;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t equals = text.find('=', pos);
    if (equals == npos) break;
    const std::size_t semicolon = text.find(';', pos);
    // If a ';' comes before the next '=', that piece has no '=' and is skipped; in "abc;K=v" the
    // search goes on from position 4.
    if (semicolon != npos && semicolon < equals) {
      pos = semicolon + 1;
      continue;
    }
    ConnectionStringPair pair{text.substr(pos, equals - pos), equals + 1, text.size(), {}};
    std::size_t end;
    const std::size_t first = text.find_first_not_of(" \t", equals + 1);
    // In a braced value, "}}" adds one brace, and anything between the closing brace and the next
    // ';' stays out of the value.
    if (first != npos && text[first] == '{') {
      std::size_t i = first + 1;
      for (; i < text.size(); ++i) {
        if (text[i] == '}') {
          if (i + 1 < text.size() && text[i + 1] == '}') {
            pair.value += '}';
            ++i;
            continue;
          }
          break;
        }
        pair.value += text[i];
      }
      // If the brace never closes, the value runs to the end of the text and the split stops.
      end = i < text.size() ? text.find(';', i) : npos;
    } else {
      end = text.find(';', equals + 1);
      pair.value = std::string(TrimBlanks(text.substr(equals + 1, end == npos ? npos : end - equals - 1)));
    }
    if (end != npos) pair.valueEnd = end;
    pairs.push_back(std::move(pair));
    if (end == npos) break;
    pos = end + 1;
  }
  return pairs;
}

bool ConnectionStringKeyIs(std::string_view key, std::string_view name) {
  return EqualsIgnoringAsciiCase(TrimBlanks(key), name);
}

std::optional<std::string> FindConnectionStringValue(std::string_view text, std::string_view name) {
  for (const ConnectionStringPair& pair : SplitConnectionString(text)) {
    // The first match wins, so any later pair with the same key is ignored.
    if (ConnectionStringKeyIs(pair.key, name)) return pair.value;
  }
  return std::nullopt;
}

}  // namespace vardocket
