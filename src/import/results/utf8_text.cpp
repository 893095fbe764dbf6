#include "import/results/utf8_text.h"

#include <cstdint>

#include "platform/utf8_characters.h"

namespace vardocket {

std::string EscapeNonUtf8(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size() + 16);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = Utf8CharacterLength(text, pos);
    if (length > 0) {
      escaped.append(text.substr(pos, length));
      pos += length;
      continue;
    }
    const auto value = static_cast<std::uint8_t>(text[pos++]);
    escaped += "\\x";
    escaped += kHexDigits[value >> 4];
    escaped += kHexDigits[value & 0x0F];
  }
  return escaped;
}

}  // namespace vardocket
