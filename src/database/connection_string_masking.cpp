#include "database/connection_string_masking.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vardocket {
namespace {

bool IsPasswordKey(std::string_view key) {
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front()))) key.remove_prefix(1);
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.remove_suffix(1);
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "pwd" || lower == "password";
}

// End of the value that starts at `pos`: a braced value runs to its closing
// brace ("}}" stands for one brace inside it), any other to the next ';'.
std::size_t ValueEnd(const std::string& text, std::size_t pos) {
  std::size_t valueStart = pos;
  while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t')) ++valueStart;
  if (valueStart < text.size() && text[valueStart] == '{') {
    for (std::size_t i = valueStart + 1; i < text.size(); ++i) {
      if (text[i] != '}') continue;
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      std::size_t end = text.find(';', i + 1);
      return end == std::string::npos ? text.size() : end;
    }
    return text.size();
  }
  std::size_t end = text.find(';', pos);
  return end == std::string::npos ? text.size() : end;
}

}  // namespace

std::string MaskConnectionPasswords(const std::string& connectionString) {
  std::string masked;
  std::size_t pos = 0;
  while (pos < connectionString.size()) {
    std::size_t equals = connectionString.find('=', pos);
    std::size_t semicolon = connectionString.find(';', pos);
    if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
      // A piece without '=' is no key; keep it as it stands.
      std::size_t end = semicolon == std::string::npos ? connectionString.size() : semicolon + 1;
      masked.append(connectionString, pos, end - pos);
      pos = end;
      continue;
    }
    std::size_t end = ValueEnd(connectionString, equals + 1);
    std::string_view key(connectionString.data() + pos, equals - pos);
    masked.append(connectionString, pos, equals + 1 - pos);
    if (IsPasswordKey(key)) {
      masked += "****";
    } else {
      masked.append(connectionString, equals + 1, end - equals - 1);
    }
    if (end < connectionString.size()) masked += ';';
    pos = end + 1;
  }
  return masked;
}

}  // namespace vardocket
