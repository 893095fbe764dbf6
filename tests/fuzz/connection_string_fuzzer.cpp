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
// Masking: a password given after ';' is masked whatever stands around it
// (unbalanced braces, stray keys), and a string that names no password key is
// shown unchanged.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/connection_string_masking.h"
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

// The marker byte never occurs in the pieces around the planted password, so
// the password can only reach the masked text unmasked.
constexpr char kMarker = '\x7F';
const std::string kPlantedPassword = std::string(1, kMarker) + "planted" + std::string(1, kMarker);

std::string WithoutMarker(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), kMarker), text.end());
  return text;
}

bool NamesAPasswordKey(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("pwd") != std::string::npos || lower.find("password") != std::string::npos;
}

void CheckMasking(const std::string& input) {
  if (!NamesAPasswordKey(input)) {
    const std::string masked = MaskConnectionPasswords(input);
    FUZZ_CHECK(masked == input, "input \"" + Printable(input) + "\", masked \"" + Printable(masked) + "\"");
  }
  const std::string before = WithoutMarker(input.substr(0, input.size() / 2));
  const std::string after = WithoutMarker(input.substr(input.size() / 2));
  for (const std::string& planted : {";PWD=" + kPlantedPassword, "; password ={" + kPlantedPassword + "}"}) {
    const std::string text = before + planted + ";" + after;
    const std::string masked = MaskConnectionPasswords(text);
    FUZZ_CHECK(masked.find(kPlantedPassword) == std::string::npos,
               "input \"" + Printable(text) + "\", masked \"" + Printable(masked) + "\"");
  }
}

}  // namespace
}  // namespace vardocket::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  vardocket::fuzz::CheckDecoding(input);
  vardocket::fuzz::CheckEncoding(input);
  vardocket::fuzz::CheckMasking(input);
  return 0;
}
