#include "platform/portable/ini_profile_reader.h"

#include "platform/ascii_text.h"

namespace vardocket {
namespace {

bool NamesMatch(std::string_view a, std::string_view b) { return EqualsIgnoringAsciiCase(TrimBlanks(a), TrimBlanks(b)); }

// Splits `contents` into lines: CR LF, LF and a lone CR each end one.
class LineReader {
 public:
  explicit LineReader(std::string_view contents) : rest(contents) {}
  bool Next(std::string_view& line) {
    if (rest.empty()) return false;
    const std::size_t end = rest.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      line = rest;
      rest = {};
      return true;
    }
    line = rest.substr(0, end);
    const std::size_t skip = (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? 2 : 1;
    rest.remove_prefix(end + skip);
    return true;
  }

 private:
  std::string_view rest;
};

std::string CleanValue(std::string_view raw) {
  const std::size_t nul = raw.find('\0');
  if (nul != std::string_view::npos) raw = raw.substr(0, nul);
  raw = TrimBlanks(raw);
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    raw = raw.substr(1, raw.size() - 2);
  }
  return std::string(raw.substr(0, kMaxProfileValueLength));
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view contents, std::string_view section,
                                            std::string_view key) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (contents.substr(0, kByteOrderMark.size()) == kByteOrderMark) contents.remove_prefix(kByteOrderMark.size());

  LineReader lines(contents);
  std::string_view line;
  bool inSection = false;
  bool sectionSeen = false;
  while (lines.Next(line)) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Only the first section of the name is searched.
      if (inSection) return std::nullopt;
      const std::size_t close = line.find(']');
      const std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      inSection = !sectionSeen && NamesMatch(name, section);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (NamesMatch(line.substr(0, equals), key)) return CleanValue(line.substr(equals + 1));
  }
  return std::nullopt;
}

std::uint32_t ParseProfileInt(std::string_view value) {
  std::size_t pos = 0;
  while (pos < value.size() && IsBlank(value[pos])) ++pos;
  const bool negative = SkipSign(value, pos);
  std::uint32_t base = 10;
  if (pos + 1 < value.size() && value[pos] == '0') {
    switch (value[pos + 1]) {
      case 'x': base = 16; pos += 2; break;
      case 'o': base = 8; pos += 2; break;
      case 'b': base = 2; pos += 2; break;
      default: break;
    }
  }
  std::uint32_t result = 0;  // unsigned arithmetic wraps modulo 2^32, as intended
  for (; pos < value.size(); ++pos) {
    const int digit = DigitValue(value[pos]);
    if (digit >= static_cast<int>(base)) break;
    result = result * base + static_cast<std::uint32_t>(digit);
  }
  return negative ? 0u - result : result;
}

std::string ProfileStringIn(const std::optional<std::string>& contents, std::string_view section,
                            std::string_view key, const std::string& defaultValue) {
  std::optional<std::string> value = contents ? FindProfileValue(*contents, section, key) : std::nullopt;
  return value ? *value : defaultValue.substr(0, kMaxProfileValueLength);
}

std::uint32_t ProfileIntIn(const std::optional<std::string>& contents, std::string_view section,
                           std::string_view key, std::int32_t defaultValue) {
  const std::optional<std::string> value = contents ? FindProfileValue(*contents, section, key) : std::nullopt;
  if (!value || value->empty()) return static_cast<std::uint32_t>(defaultValue);
  return ParseProfileInt(*value);
}

}  // namespace vardocket
