#include "platform/executable_path.h"

#include <windows.h>

#include <vector>

#include "platform/wide_text.h"

namespace vardocket {

// The system always knows the module's file name; the invocation name is not needed.
std::string GetExecutablePath(const char* /*invocationName*/) {
  // A path may be longer than MAX_PATH on a system that allows long paths.
  // A full buffer means the path was cut, so it grows and asks again.
  // Asked in UTF-16, so that a folder whose name the ANSI code page cannot
  // spell still leads to the settings file where the texts are UTF-8.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      return WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
    }
    if (buffer.size() >= 32768) return {};  // beyond any path the system can hold
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vardocket
