#include "platform/wide_text.h"

#include <windows.h>

#include <climits>

#include "platform/windows/narrow_code_page.h"

namespace vardocket {

std::u16string CodePageToWide(unsigned codePage, std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, reinterpret_cast<wchar_t*>(wide.data()), length);
  return wide;
}

std::string WideToCodePage(unsigned codePage, std::u16string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide, size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::u16string NarrowToWide(std::string_view text) { return CodePageToWide(NarrowCodePage(), text); }

std::string WideToNarrow(std::u16string_view text) { return WideToCodePage(NarrowCodePage(), text); }

}  // namespace vardocket
