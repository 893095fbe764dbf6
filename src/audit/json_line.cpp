/*
 * Escapes texts into JSON strings and gathers an object's members in one string. Each Add call
 * writes a comma when members already exist, then the quoted key, a colon and the value; Text
 * wraps the whole in braces. AddText converts the narrow text to UTF-8 before escaping it.
 */
#include "audit/json_line.h"

#include "platform/text_code_page.h"
#include "platform/utf8_characters.h"

namespace vardocket {
namespace {

void AppendUnicodeEscape(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u00";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  // The offset moves by a whole UTF-8 sequence or by one byte, so a multi-byte character is never
  // split.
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
  // A comma goes only between members, never before the first.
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
  // The nested object's braces come from its own Text.
  members += object.Text();
}

std::string JsonLine::Text() const { return '{' + members + '}'; }

}  // namespace vardocket
