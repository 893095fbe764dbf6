#include "platform/dialog.h"

#include <windows.h>

namespace vardocket {

bool ShowDialog(const std::string& caption, const std::string& text) {
  // MessageBoxA answers 0 only when it could not show the box at all (no
  // desktop in a service session, say); the text then goes to the console.
  return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK) != 0;
}

}  // namespace vardocket
