#include "platform/multibyte_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "platform/windows/narrow_code_page.h"

namespace vardocket {
namespace {

// The longest character of any narrow code page (UTF-8, where the system's
// code page or the program's choice is UTF-8) has four bytes; double-byte code
// pages have two.
constexpr std::size_t kLongestCharacter = 4;

// UTF-16 of the character `bytes`, or an empty text when they are none.
std::wstring DecodeCharacter(std::string_view bytes) {
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(NarrowCodePage(), MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(NarrowCodePage(), MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  return wide;
}

// `wide` in the narrow code page, or an empty text when the code page lacks it.
std::string EncodeCharacter(const std::wstring& wide) {
  // UTF-8 takes no default-character flag.
  const bool utf8 = NarrowCodePage() == CP_UTF8 || GetACP() == CP_UTF8;
  BOOL usedDefault = FALSE;
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(NarrowCodePage(), 0, wide.data(), size, nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
  if (length <= 0 || usedDefault) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(NarrowCodePage(), 0, wide.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace

void InitializeTextLocale() {
  std::setlocale(LC_ALL, "");
  // Messages reach standard output byte for byte: the C run time's text mode
  // would turn every LF into CR LF, and callers that read the output through a
  // pipe would get other bytes than the messages hold.
  _setmode(_fileno(stdout), _O_BINARY);
}

std::size_t CharacterLength(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return 0;
  const std::size_t longest = std::min(kLongestCharacter, text.size() - offset);
  for (std::size_t length = 1; length <= longest; ++length) {
    if (!DecodeCharacter(text.substr(offset, length)).empty()) return length;
  }
  // Not a character of the code page: it counts as one byte.
  return 1;
}

std::string LowerCaseText(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = CharacterLength(text, offset);
    const std::string_view character = text.substr(offset, length);
    std::wstring wide = DecodeCharacter(character);
    std::string encoded;
    if (!wide.empty()) {
      CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
      encoded = EncodeCharacter(wide);
    }
    // Not a character, or its lower case has no place in the code page: kept as it is.
    lower.append(encoded.empty() ? character : std::string_view(encoded));
    offset += length;
  }
  return lower;
}

}  // namespace vardocket
