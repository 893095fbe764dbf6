// One JSON object written on one line (JSON Lines), members in the order
// they are added: what the audit log holds per call, for a person with grep
// and for a log shipper alike.
//
// Texts are the process's narrow texts (platform/text_code_page.h) and come
// out as UTF-8. A byte that is no part of valid UTF-8 is never dropped: it is
// written as \u00XX with the byte's value (so a reader sees the byte's
// Latin-1 character). Quotes, backslashes and control characters are escaped
// as JSON requires, so a value never ends the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vardocket {

class JsonLine {
 public:
  void AddText(std::string_view key, std::string_view text);
  void AddInteger(std::string_view key, std::int64_t value);
  void AddBoolean(std::string_view key, bool value);
  // `object`'s members as the value of `key`.
  void AddObject(std::string_view key, const JsonLine& object);

  // "{...}", without a line end.
  std::string Text() const;

 private:
  void AddKey(std::string_view key);

  std::string members;
};

// Appends `bytes` to `out` as a JSON string, quotes included, with the
// escapes described above (bytes that are valid UTF-8 pass unchanged).
void AppendJsonString(std::string& out, std::string_view bytes);

}  // namespace vardocket
