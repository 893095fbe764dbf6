// The text helpers that need nothing of the code page but where its
// characters begin: CharacterLength, which each platform provides.
#include "platform/multibyte_text.h"

#include "platform/ascii_text.h"

namespace vardocket {

bool ContainsText(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  for (std::size_t offset = 0; offset + needle.size() <= haystack.size();
       offset += CharacterLength(haystack, offset)) {
    if (haystack.compare(offset, needle.size(), needle) == 0) return true;
  }
  return false;
}

std::size_t FindLastCharacter(std::string_view text, char c) {
  std::size_t found = std::string_view::npos;
  for (std::size_t offset = 0; offset < text.size(); offset += CharacterLength(text, offset)) {
    if (text[offset] == c && CharacterLength(text, offset) == 1) found = offset;
  }
  return found;
}

std::string_view TrimLeadingWhiteSpace(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t length = CharacterLength(text, offset);
    const char c = text[offset];
    if (length != 1 || !IsAsciiWhiteSpace(c)) break;
    offset += length;
  }
  return text.substr(offset);
}

}  // namespace vardocket
