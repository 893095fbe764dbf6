#include "settings/connection_string_decoding.h"

namespace vardocket {

int HexDigitValue(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

std::string DecodeConnectionString(const std::string& text) {
  if (text.compare(0, kEncodedConnectionPrefix.size(), kEncodedConnectionPrefix) != 0) return text;
  const std::string_view body = std::string_view(text).substr(kEncodedConnectionPrefix.size());

  std::string intermediate(body.size(), '\0');
  for (std::size_t i = 0; i < body.size(); ++i) {
    intermediate[i] = static_cast<char>(static_cast<unsigned char>(body[i]) - i % kEncodingShiftCycle);
  }

  std::string plain;
  plain.reserve((intermediate.size() + 1) / 2);
  for (std::size_t i = 0; i < intermediate.size(); i += 2) {
    const int high = HexDigitValue(intermediate[i]);
    const int low = i + 1 < intermediate.size() ? HexDigitValue(intermediate[i + 1]) : 0;
    plain += static_cast<char>(high * 16 + low);
  }
  return plain;
}

}  // namespace vardocket
