#include "database/connection_string_masking.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ascii_text.h"

namespace vardocket {
namespace {

using Range = std::pair<std::size_t, std::size_t>;  // [first, second) of the text

constexpr std::string_view kPasswordKeys[] = {"PWD", "Password"};

// True when a key may start at `pos`: at the start of the text or of a piece
// (after ';'), or right after an opening brace, blanks before it ignored.
// Anything else ("/var/lib/pwd=") is inside a value.
bool StartsAPiece(std::string_view text, std::size_t pos) {
  while (pos > 0 && IsAsciiWhiteSpace(text[pos - 1])) --pos;
  return pos == 0 || text[pos - 1] == ';' || text[pos - 1] == '{';
}

// Where the value that starts at `begin` ends: at the next ';', or, for a
// braced value, at the next ';' after its closing brace ("}}" standing for a
// brace inside it). A brace that never closes runs to the end of the text.
std::size_t ValueEnd(std::string_view text, std::size_t begin) {
  std::size_t pos = begin;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == '{') {
    for (++pos; pos < text.size(); ++pos) {
      if (text[pos] != '}') continue;
      if (pos + 1 < text.size() && text[pos + 1] == '}') {
        ++pos;
        continue;
      }
      break;
    }
    if (pos >= text.size()) return text.size();
  }
  const std::size_t semicolon = text.find(';', pos);
  return semicolon == std::string_view::npos ? text.size() : semicolon;
}

// Every value given to a password key, wherever the key stands. Drivers and
// the driver manager disagree on strings of odd shapes (a brace that never
// closes, a key inside a braced value), so every place where any of them
// could read a password key counts, and a value that is no password may be
// masked too: a mask too many costs a person one look at the settings file,
// one too few shows the password to every user.
std::vector<Range> PasswordValues(std::string_view text) {
  std::vector<Range> ranges;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (!StartsAPiece(text, pos)) continue;
    for (const std::string_view key : kPasswordKeys) {
      if (!StartsWithIgnoringAsciiCase(text.substr(pos), key)) continue;
      std::size_t equals = pos + key.size();
      while (equals < text.size() && IsBlank(text[equals])) ++equals;
      if (equals >= text.size() || text[equals] != '=') continue;
      ranges.emplace_back(equals + 1, ValueEnd(text, equals + 1));
    }
  }
  return ranges;
}

// The ranges sorted, with overlapping ones joined.
std::vector<Range> Joined(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<Range> joined;
  for (const Range& range : ranges) {
    if (!joined.empty() && range.first <= joined.back().second) {
      joined.back().second = std::max(joined.back().second, range.second);
    } else {
      joined.push_back(range);
    }
  }
  return joined;
}

// `text` up to its first closing brace, "}}" read as one brace inside it: a
// value read inside another key's braced value ends where that brace closes.
std::string UpToClosingBrace(std::string_view text) {
  std::string inner;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '}') {
      if (pos + 1 < text.size() && text[pos + 1] == '}') {
        ++pos;
      } else {
        break;
      }
    }
    inner += text[pos];
  }
  return inner;
}

// The forms in which a password value may be echoed: as written; for a
// braced value its inner text, closed or not, with "}}" read as one brace;
// and for a value that stands inside another key's braced value
// ("Driver={x;PWD=secret}", which the driver manager reads as the driver's
// name "x;PWD=secret" and repeats), the value up to that brace, read with and
// without "}}" as one brace.
std::vector<std::string> EchoedForms(std::string_view value) {
  value = TrimAsciiWhiteSpace(value);
  std::vector<std::string> forms{std::string(value)};
  if (!value.empty() && value.front() == '{') forms.push_back(UpToClosingBrace(value.substr(1)));
  const std::size_t whole = forms.size();
  for (std::size_t i = 0; i < whole; ++i) {
    const std::string form = forms[i];
    const std::size_t brace = form.find('}');
    if (brace == std::string::npos) continue;
    forms.emplace_back(TrimAsciiWhiteSpace(std::string_view(form).substr(0, brace)));
    forms.emplace_back(TrimAsciiWhiteSpace(UpToClosingBrace(form)));
  }
  return forms;
}

}  // namespace

std::string MaskEchoedPasswords(const std::string& text, const std::string& connectionString) {
  std::vector<std::string> forms;
  for (const Range& range : PasswordValues(connectionString)) {
    for (std::string& form : EchoedForms(std::string_view(connectionString).substr(range.first, range.second - range.first))) {
      if (!form.empty()) forms.push_back(std::move(form));
    }
  }
  // Longest first, so a value that holds another is masked whole.
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string masked = text;
  for (const std::string& form : forms) {
    for (std::size_t found = masked.find(form); found != std::string::npos; found = masked.find(form, found + 4)) {
      masked.replace(found, form.size(), "****");
    }
  }
  return masked;
}

std::string MaskConnectionPasswords(const std::string& connectionString) {
  std::string masked = connectionString;
  const std::vector<Range> values = Joined(PasswordValues(connectionString));
  // From the back, so the offsets of the ranges before stay valid.
  for (auto range = values.rbegin(); range != values.rend(); ++range) {
    masked.replace(range->first, range->second - range->first, "****");
  }
  return masked;
}

}  // namespace vardocket
