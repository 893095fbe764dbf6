#include "platform/dialog.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace vardocket {

bool ShowDialog(const std::string& caption, const std::string& text) {
  // MessageBoxW answers 0 only when it could not show the box at all (no
  // desktop in a service session, say); the text then goes to the console.
  const std::u16string wideText = NarrowToWide(text);
  const std::u16string wideCaption = NarrowToWide(caption);
  return MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(wideText.c_str()),
                     reinterpret_cast<const wchar_t*>(wideCaption.c_str()), MB_OK) != 0;
}

}  // namespace vardocket
