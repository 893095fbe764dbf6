#include "settings/connection_string_encoding.h"

#include "settings/connection_string_decoding.h"

namespace vardocket {

std::string EncodeConnectionString(const std::string& plain) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string encoded(kEncodedConnectionPrefix);
  encoded.reserve(kEncodedConnectionPrefix.size() + plain.size() * 2);
  std::size_t position = 0;
  for (char c : plain) {
    const unsigned char byte = static_cast<unsigned char>(c);
    for (char digit : {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]}) {
      encoded += static_cast<char>(static_cast<unsigned char>(digit) + position % kEncodingShiftCycle);
      ++position;
    }
  }
  return encoded;
}

}  // namespace vardocket
