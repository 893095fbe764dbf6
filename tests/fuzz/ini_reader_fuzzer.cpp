// The settings reader on arbitrary files and names. The input is the section
// name, a line feed, the key name, a line feed, and then the file's contents;
// without two line feeds the whole input is the contents of a file read for
// General/ConnectionString.
//
// Besides running clean under the sanitizers, a read must keep the rules that
// settings files rely on: values are cut at 4095 bytes and hold no line end or
// NUL; CR LF, LF and a lone CR are the same line end; names match whatever
// their case and surrounding blanks; the first match wins, so nothing after it
// changes the result; a plain value comes back as written; and the integer
// reading follows its documented syntax and wraps modulo 2^32.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/portable/ini_profile_reader.h"

namespace vardocket::fuzz {
namespace {

std::string Shown(const std::optional<std::string>& value) {
  return value ? "\"" + Printable(*value) + "\"" : std::string("(missing)");
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Every line end written as a single LF.
std::string WithLfLineEnds(std::string_view contents) {
  std::string normalized;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    if (contents[i] == '\r') {
      normalized += '\n';
      if (i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
    } else {
      normalized += contents[i];
    }
  }
  return normalized;
}

std::string WithCrLfLineEnds(std::string_view lfContents) {
  std::string converted;
  for (const char c : lfContents) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

void CheckValueShape(const std::optional<std::string>& value) {
  if (!value) return;
  FUZZ_CHECK(value->size() <= kMaxProfileValueLength, "length " + std::to_string(value->size()));
  FUZZ_CHECK(value->find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos, Shown(value));
}

void CheckRead(std::string_view contents, std::string_view section, std::string_view key) {
  const std::optional<std::string> value = FindProfileValue(contents, section, key);
  CheckValueShape(value);
  const std::string context = "section \"" + Printable(section) + "\", key \"" + Printable(key) + "\", value " +
                              Shown(value) + ", contents \"" + Printable(contents.substr(0, 512)) + "\"";

  const std::string lf = WithLfLineEnds(contents);
  const auto lfValue = FindProfileValue(lf, section, key);
  FUZZ_CHECK(lfValue == value, "with LF line ends: " + Shown(lfValue) + "; " + context);
  const auto crLfValue = FindProfileValue(WithCrLfLineEnds(lf), section, key);
  FUZZ_CHECK(crLfValue == value, "with CR LF line ends: " + Shown(crLfValue) + "; " + context);

  const std::string otherSection = " \t" + AsciiUpper(section) + "\t ";
  const std::string otherKey = "\t" + AsciiUpper(key) + " ";
  const auto otherNames = FindProfileValue(contents, otherSection, otherKey);
  FUZZ_CHECK(otherNames == value, "names upper-cased and blanked: " + Shown(otherNames) + "; " + context);

  if (value) {
    const std::string appended = std::string(contents) + "\n[" + std::string(section) + "]\n" + std::string(key) +
                                 "=later\n" + std::string(key) + "=later\n";
    const auto laterValue = FindProfileValue(appended, section, key);
    FUZZ_CHECK(laterValue == value, "with a later section of the name: " + Shown(laterValue) + "; " + context);
    // The integer reading of any value: appending a byte that is no digit in
    // any base changes nothing.
    FUZZ_CHECK(ParseProfileInt(*value) == ParseProfileInt(*value + "z"), context);
  }
}

// A value without blanks or quotes at its ends, line ends or NUL comes back as
// written, cut at 4095 bytes.
void CheckPlainValue(std::string_view candidate) {
  if (candidate.empty()) return;
  for (const char c : candidate) {
    if (c == '\r' || c == '\n' || c == '\0') return;
  }
  for (const char end : {candidate.front(), candidate.back()}) {
    if (end == ' ' || end == '\t' || end == '"' || end == '\'') return;
  }
  const std::string contents = "[General]\nConnectionString=" + std::string(candidate) + "\n";
  const auto value = FindProfileValue(contents, "General", "ConnectionString");
  FUZZ_CHECK(value == std::string(candidate.substr(0, kMaxProfileValueLength)),
             "wrote \"" + Printable(candidate) + "\", read " + Shown(value));
}

void CheckIntegerSyntax(std::string_view bytes) {
  std::uint64_t wide = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) wide = wide << 8 | static_cast<unsigned char>(bytes[i]);
  const auto expected = static_cast<std::uint32_t>(wide);
  const auto check = [&](const std::string& text, std::uint32_t want) {
    const std::uint32_t got = ParseProfileInt(text);
    FUZZ_CHECK(got == want, "\"" + text + "\" read as " + std::to_string(got) + ", not " + std::to_string(want));
  };
  check(std::to_string(wide), expected);
  check(" \t+" + std::to_string(wide) + "junk", expected);
  check("-" + std::to_string(wide), 0u - expected);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(wide));
  check(hex, expected);
  std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(wide));
  check(hex, expected);
  char octal[32];
  std::snprintf(octal, sizeof octal, "0o%llo", static_cast<unsigned long long>(wide));
  check(octal, expected);
  std::string binary = "0b";
  for (int bit = 63; bit >= 0; --bit) binary += (wide >> bit & 1) ? '1' : '0';
  check(binary, expected);
}

}  // namespace
}  // namespace vardocket::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\n');
  const std::size_t second = first == std::string_view::npos ? first : input.find('\n', first + 1);
  if (second == std::string_view::npos) {
    vardocket::fuzz::CheckRead(input, "General", "ConnectionString");
  } else {
    vardocket::fuzz::CheckRead(input.substr(second + 1), input.substr(0, first),
                               input.substr(first + 1, second - first - 1));
  }
  vardocket::fuzz::CheckPlainValue(input);
  vardocket::fuzz::CheckIntegerSyntax(input);
  return 0;
}
