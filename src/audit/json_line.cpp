#include "audit/json_line.h"

#include "platform/text_code_page.h"

namespace vardocket {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 character that starts at `offset`, or 0 when the
// byte there starts none: overlong forms, UTF-16 surrogates and values above
// U+10FFFF are no characters.
std::size_t Utf8CharacterLength(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t i) -> unsigned char {
    return offset + i < text.size() ? static_cast<unsigned char>(text[offset + i]) : 0;
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return IsContinuation(byte(1)) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char second = byte(1);
    const bool secondFits = lead == 0xE0   ? second >= 0xA0 && second <= 0xBF
                            : lead == 0xED ? second >= 0x80 && second <= 0x9F
                                           : IsContinuation(second);
    return secondFits && IsContinuation(byte(2)) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char second = byte(1);
    const bool secondFits = lead == 0xF0   ? second >= 0x90 && second <= 0xBF
                            : lead == 0xF4 ? second >= 0x80 && second <= 0x8F
                                           : IsContinuation(second);
    return secondFits && IsContinuation(byte(2)) && IsContinuation(byte(3)) ? 4 : 0;
  }
  return 0;
}

void AppendUnicodeEscape(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u00";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  for (std::size_t offset = 0; offset < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[offset]);
    const std::size_t length = Utf8CharacterLength(bytes, offset);
    if (length > 1) {
      out.append(bytes.substr(offset, length));
      offset += length;
      continue;
    }
    ++offset;
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    // Control characters and DEL would be invisible or act on a terminal
    // that shows the log; bytes that are no UTF-8 (length 0) keep their value.
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      AppendUnicodeEscape(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
}

void JsonLine::AddKey(std::string_view key) {
  if (!members.empty()) members += ',';
  AppendJsonString(members, key);
  members += ':';
}

void JsonLine::AddText(std::string_view key, std::string_view text) {
  AddKey(key);
  AppendJsonString(members, NarrowToUtf8(text));
}

void JsonLine::AddInteger(std::string_view key, std::int64_t value) {
  AddKey(key);
  members += std::to_string(value);
}

void JsonLine::AddBoolean(std::string_view key, bool value) {
  AddKey(key);
  members += value ? "true" : "false";
}

void JsonLine::AddObject(std::string_view key, const JsonLine& object) {
  AddKey(key);
  members += object.Text();
}

std::string JsonLine::Text() const { return '{' + members + '}'; }

}  // namespace vardocket
