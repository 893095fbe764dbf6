#include "platform/multibyte_text.h"

#include <climits>
#include <clocale>
#include <cwchar>
#include <cwctype>

namespace vardocket {

// Only the character set and the language of messages come from the
// environment. Numbers, collation and the rest stay as in the "C" locale, so
// the database drivers read and write numbers the same way everywhere, and
// start-up does not load locale data that nothing here uses.
void InitializeTextLocale() {
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
}

std::size_t CharacterLength(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return 0;
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t length = std::mbrtowc(&wide, text.data() + offset, text.size() - offset, &state);
  // Invalid or incomplete sequences and the NUL character step one byte.
  if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) || length == 0) {
    return 1;
  }
  return length;
}

std::string LowerCaseText(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = CharacterLength(text, offset);
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t decoded = std::mbrtowc(&wide, text.data() + offset, length, &state);
    char encoded[MB_LEN_MAX];
    std::mbstate_t outState{};
    const std::size_t written =
        (decoded == length) ? std::wcrtomb(encoded, static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wide))), &outState)
                            : static_cast<std::size_t>(-1);
    if (written == static_cast<std::size_t>(-1)) {
      lower.append(text.data() + offset, length);  // not a character: kept as it is
    } else {
      lower.append(encoded, written);
    }
    offset += length;
  }
  return lower;
}

}  // namespace vardocket
