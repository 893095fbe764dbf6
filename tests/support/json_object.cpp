/*
 * Reads single-line JSON objects for tests with a recursive-descent Parser that walks a
 * string_view with one position. Whole accepts only one object that spans the entire text, and
 * OuterKeys lists the top-level keys as they appear. Values are limited to strings, nested
 * objects, true, false, null and integers, so arrays, fractions and exponents fail. No whitespace
 * is skipped anywhere, so the input must be compact. The member accessors report a non-fatal gtest
 * failure for a missing or wrongly typed member and return an empty default so the test can go on.
 */
#include "support/json_object.h"

#include <gtest/gtest.h>

namespace vardocket::testing {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text(text) {}

  // Trailing text fails the whole parse, so "{}x" gives nullopt.
  std::optional<JsonObject> Whole() {
    std::optional<JsonObject> object = Object();
    if (!object || position != text.size()) return std::nullopt;
    return object;
  }

  // Keys of the outer object, in order.
  std::vector<std::string> OuterKeys() {
    // Stops at the first malformed member and keeps the keys found so far: {"a":1,"b":} gives
    // ["a"]. Duplicates are kept, and a trailing comma before "}" is accepted here.
    std::vector<std::string> keys;
    if (!Take('{')) return keys;
    while (position < text.size() && text[position] != '}') {
      std::optional<std::string> key = Text();
      if (!key || !Take(':') || !Value()) return keys;
      keys.push_back(*key);
      if (!Take(',')) break;
    }
    return keys;
  }

 private:
  bool Take(char c) {
    if (position < text.size() && text[position] == c) {
      ++position;
      return true;
    }
    return false;
  }

  std::optional<JsonObject> Object() {
    if (!Take('{')) return std::nullopt;
    JsonObject object;
    // "{}" is an empty object; otherwise at least one member must follow.
    if (Take('}')) return object;
    for (;;) {
      std::optional<std::string> key = Text();
      if (!key || !Take(':')) return std::nullopt;
      std::optional<JsonValue> value = Value();
      // A repeated key rejects the whole object.
      if (!value || object.count(*key) != 0) return std::nullopt;
      object.emplace(*key, std::move(*value));
      if (Take('}')) return object;
      // After each value only "," or "}" may follow; {"a":1,} fails because Text finds no quote.
      if (!Take(',')) return std::nullopt;
    }
  }

  std::optional<JsonValue> Value() {
    JsonValue value;
    if (position >= text.size()) return std::nullopt;
    const char c = text[position];
    if (c == '"') {
      std::optional<std::string> decoded = Text();
      if (!decoded) return std::nullopt;
      value.kind = JsonValue::Kind::kText;
      value.text = std::move(*decoded);
      return value;
    }
    if (c == '{') {
      std::optional<JsonObject> object = Object();
      if (!object) return std::nullopt;
      value.kind = JsonValue::Kind::kObject;
      value.object = std::make_shared<JsonObject>(std::move(*object));
      return value;
    }
    // A literal is matched as a prefix, so "trueX" reads true here and the caller then fails on
    // the "X"; null leaves boolean false.
    for (const auto& [word, kind, truth] : {std::tuple{"true", JsonValue::Kind::kBoolean, true},
                                            std::tuple{"false", JsonValue::Kind::kBoolean, false},
                                            std::tuple{"null", JsonValue::Kind::kNull, false}}) {
      if (text.substr(position, std::string_view(word).size()) == word) {
        position += std::string_view(word).size();
        value.kind = kind;
        value.boolean = truth;
        return value;
      }
    }
    const std::size_t start = position;
    // An optional minus and then digits: "007" reads 7, a lone "-" fails, and "1.5" reads 1 and
    // leaves ".5" for the caller to reject.
    Take('-');
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
    if (position == start || (position == start + 1 && text[start] == '-')) return std::nullopt;
    value.kind = JsonValue::Kind::kInteger;
    value.integer = std::stoll(std::string(text.substr(start, position - start)));
    return value;
  }

  // 0xE9 gives C3 A9; 0x1F600 gives F0 9F 98 80.
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Needs exactly four hex digits of either case; fewer remaining characters give nullopt.
  std::optional<std::uint32_t> Hex4() {
    if (position + 4 > text.size()) return std::nullopt;
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[position++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    return code;
  }

  // Length of the valid UTF-8 character at `position`, 0 when invalid.
  std::size_t Utf8Length() const {
    // Bytes past the end read as 0, which is never a continuation byte, so a truncated sequence
    // gives 0.
    const auto at = [&](std::size_t i) {
      return position + i < text.size() ? static_cast<unsigned char>(text[position + i]) : 0;
    };
    const auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    const unsigned char lead = at(0);
    // Overlong forms (C0, C1, E0 below A0, F0 below 90), encoded surrogates (ED above 9F) and code
    // points above U+10FFFF (F4 above 8F, leads above F4) are all rejected.
    if (lead >= 0xC2 && lead <= 0xDF) return cont(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
      const unsigned char s = at(1);
      const bool ok = lead == 0xE0 ? s >= 0xA0 && s <= 0xBF : lead == 0xED ? s >= 0x80 && s <= 0x9F : cont(s);
      return ok && cont(at(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
      const unsigned char s = at(1);
      const bool ok = lead == 0xF0 ? s >= 0x90 && s <= 0xBF : lead == 0xF4 ? s >= 0x80 && s <= 0x8F : cont(s);
      return ok && cont(at(2)) && cont(at(3)) ? 4 : 0;
    }
    return 0;
  }

  std::optional<std::string> Text() {
    if (!Take('"')) return std::nullopt;
    std::string decoded;
    while (position < text.size()) {
      const auto c = static_cast<unsigned char>(text[position]);
      if (c == '"') {
        ++position;
        return decoded;
      }
      // Raw control characters must be escaped; valid multibyte characters are copied unchanged.
      if (c < 0x20) return std::nullopt;
      if (c >= 0x80) {
        const std::size_t length = Utf8Length();
        if (length == 0) return std::nullopt;
        decoded.append(text.substr(position, length));
        position += length;
        continue;
      }
      ++position;
      if (c != '\\') {
        decoded += static_cast<char>(c);
        continue;
      }
      if (position >= text.size()) return std::nullopt;
      const char escape = text[position++];
      switch (escape) {
        case '"': decoded += '"'; break;
        case '\\': decoded += '\\'; break;
        case '/': decoded += '/'; break;
        case 'b': decoded += '\b'; break;
        case 'f': decoded += '\f'; break;
        case 'n': decoded += '\n'; break;
        case 'r': decoded += '\r'; break;
        case 't': decoded += '\t'; break;
        case 'u': {
          std::optional<std::uint32_t> code = Hex4();
          if (!code) return std::nullopt;
          if (*code >= 0xD800 && *code <= 0xDBFF) {
            if (!Take('\\') || !Take('u')) return std::nullopt;
            const std::optional<std::uint32_t> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (*code >= 0xDC00 && *code <= 0xDFFF) {
            return std::nullopt;
          }
          AppendUtf8(decoded, *code);
          break;
        }
        default: return std::nullopt;
      }
    }
    // Reached only when the text ends before the closing quote.
    return std::nullopt;
  }

  std::string_view text;
  std::size_t position = 0;
};

// Returns null after an ADD_FAILURE, which marks the test failed without stopping it.
const JsonValue* Member(const JsonObject& object, const std::string& key, JsonValue::Kind kind) {
  const auto found = object.find(key);
  if (found == object.end()) {
    ADD_FAILURE() << "no member \"" << key << "\"";
    return nullptr;
  }
  if (found->second.kind != kind) {
    ADD_FAILURE() << "member \"" << key << "\" is of another kind";
    return nullptr;
  }
  return &found->second;
}

}  // namespace

std::optional<JsonObject> ParseJsonObject(std::string_view line) { return Parser(line).Whole(); }

// A final newline adds no empty entry: "a\n\nb" gives ["a", "", "b"], "a\n" gives ["a"], and ""
// gives none.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string TextMember(const JsonObject& object, const std::string& key) {
  const JsonValue* value = Member(object, key, JsonValue::Kind::kText);
  return value ? value->text : std::string();
}

std::int64_t IntegerMember(const JsonObject& object, const std::string& key) {
  const JsonValue* value = Member(object, key, JsonValue::Kind::kInteger);
  return value ? value->integer : 0;
}

bool BooleanMember(const JsonObject& object, const std::string& key) {
  const JsonValue* value = Member(object, key, JsonValue::Kind::kBoolean);
  return value ? value->boolean : false;
}

const JsonObject& ObjectMember(const JsonObject& object, const std::string& key) {
  // The static empty object gives the returned reference a target that outlives the call when the
  // member is missing.
  static const JsonObject empty;
  const JsonValue* value = Member(object, key, JsonValue::Kind::kObject);
  return value && value->object ? *value->object : empty;
}

// Gives the keys in the order written, so tests can check key order, which the parsed JsonObject
// is not relied on to keep.
std::vector<std::string> KeysInLineOrder(std::string_view line) { return Parser(line).OuterKeys(); }

}  // namespace vardocket::testing
