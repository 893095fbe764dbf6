// Invariant checks for the fuzz targets. They stay on in every build type
// (unlike assert), and a broken one aborts, which libFuzzer reports as a crash
// and keeps the input for.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vardocket::fuzz {

// `text` with every byte outside printable ASCII written as \xHH.
inline std::string Printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

[[noreturn]] inline void FailCheck(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n%s\n", file, line, condition, detail.c_str());
  std::abort();
}

}  // namespace vardocket::fuzz

// FUZZ_CHECK(condition, detail): `detail` (a std::string) is only built when
// the condition fails.
#define FUZZ_CHECK(condition, detail)                                                  \
  do {                                                                                 \
    if (!(condition)) ::vardocket::fuzz::FailCheck(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)
