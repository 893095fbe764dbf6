// The connection-string decoder on arbitrary settings values, and the encoder
// on arbitrary plain strings. Every input is taken both ways.
//
// Decoding: a value without the exact "QXENC" prefix comes back unchanged; an
// encoded one gives one byte for every two body bytes, rounded up, each byte
// depending only on its own pair, so a cut body decodes to a cut result.
// Encoding: the result starts with the prefix, has two bytes for every plain
// byte, survives the settings file unchanged (it has no blanks, quotes or line
// ends that the reader would take away), and decodes to exactly the input,
// NUL bytes included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/portable/ini_profile_reader.h"
#include "settings/connection_string_decoding.h"
#include "settings/connection_string_encoding.h"

namespace vardocket::fuzz {
namespace {

void CheckDecoding(const std::string& text) {
  const std::string plain = DecodeConnectionString(text);
  const std::string context = "input \"" + Printable(text) + "\", decoded \"" + Printable(plain) + "\"";
  if (text.compare(0, kEncodedConnectionPrefix.size(), kEncodedConnectionPrefix) != 0) {
    FUZZ_CHECK(plain == text, context);
    return;
  }
  const std::size_t body = text.size() - kEncodedConnectionPrefix.size();
  FUZZ_CHECK(plain.size() == (body + 1) / 2, context);
  if (body >= 2) {
    const std::size_t keptPairs = body / 4;  // half of the whole pairs
    const std::string cut = DecodeConnectionString(text.substr(0, kEncodedConnectionPrefix.size() + 2 * keptPairs));
    FUZZ_CHECK(cut == plain.substr(0, keptPairs), context + ", first " + std::to_string(keptPairs) +
                                                      " pairs decoded \"" + Printable(cut) + "\"");
  }
}

void CheckEncoding(const std::string& plain) {
  const std::string encoded = EncodeConnectionString(plain);
  const std::string context = "plain \"" + Printable(plain) + "\", encoded \"" + Printable(encoded) + "\"";
  FUZZ_CHECK(encoded.compare(0, kEncodedConnectionPrefix.size(), kEncodedConnectionPrefix) == 0, context);
  FUZZ_CHECK(encoded.size() == kEncodedConnectionPrefix.size() + 2 * plain.size(), context);
  const std::string decoded = DecodeConnectionString(encoded);
  FUZZ_CHECK(decoded == plain, context + ", decoded again \"" + Printable(decoded) + "\"");
  if (encoded.size() <= kMaxProfileValueLength) {
    const auto stored =
        FindProfileValue("[General]\r\nConnectionString = " + encoded + "\r\n", "General", "ConnectionString");
    FUZZ_CHECK(stored == encoded, context + ", read from a settings file \"" + Printable(stored.value_or("")) + "\"");
  }
}

}  // namespace
}  // namespace vardocket::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  vardocket::fuzz::CheckDecoding(input);
  vardocket::fuzz::CheckEncoding(input);
  return 0;
}
