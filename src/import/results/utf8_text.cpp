#include "import/results/utf8_text.h"

#include <cstdint>

namespace vardocket {
namespace {

// Length of the well-formed UTF-8 character at text[pos], or 0 when the byte
// there starts none (RFC 3629, table 3-7 of the Unicode standard).
std::size_t CharacterLengthAt(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(pos);
  if (first < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;   // overlong below U+0800
    if (first == 0xED) high = 0x9F;  // surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;   // overlong below U+10000
    if (first == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = CharacterLengthAt(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string EscapeNonUtf8(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size() + 16);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = CharacterLengthAt(text, pos);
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
