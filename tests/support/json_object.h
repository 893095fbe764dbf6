// Reads back the JSON objects that the tool writes to its audit log, one per
// line, so tests check what a log shipper would parse rather than the text's
// spelling. Strict: a line that is not exactly one JSON object (no raw
// control character, no invalid UTF-8, nothing after the closing brace) does
// not parse. Numbers are integers, as the tool writes them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardocket::testing {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;

struct JsonValue {
  enum class Kind { kText, kInteger, kBoolean, kNull, kObject } kind = Kind::kNull;
  std::string text;  // kText: decoded to UTF-8
  std::int64_t integer = 0;
  bool boolean = false;
  std::shared_ptr<JsonObject> object;
};

// The object, or nullopt when `line` is anything else.
std::optional<JsonObject> ParseJsonObject(std::string_view line);

// The lines of `text` (each ending in "\n"; a last line without one is kept
// too), in order.
std::vector<std::string> SplitLines(const std::string& text);

// Readers for a member that a test expects to be there; they fail the
// current test (and give an empty value) when it is missing or of another kind.
std::string TextMember(const JsonObject& object, const std::string& key);
std::int64_t IntegerMember(const JsonObject& object, const std::string& key);
bool BooleanMember(const JsonObject& object, const std::string& key);
const JsonObject& ObjectMember(const JsonObject& object, const std::string& key);

// The keys of `object` in the order the line wrote them.
std::vector<std::string> KeysInLineOrder(std::string_view line);

}  // namespace vardocket::testing
