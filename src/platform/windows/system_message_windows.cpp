#include "platform/system_message.h"

#include <windows.h>

#include "platform/text_code_page.h"
#include "platform/windows/windows_handles.h"

namespace vardocket {

std::optional<std::string> GetSystemMessageText(std::uint32_t code) {
  LocalBuffer<char> buffer;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(buffer.Receive()), 0, nullptr);
  if (length == 0 || buffer.Get() == nullptr) return std::nullopt;
  return AnsiToNarrow(std::string_view(buffer.Get(), length));
}

}  // namespace vardocket
