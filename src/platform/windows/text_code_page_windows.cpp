#include "platform/text_code_page.h"

#include <windows.h>
#include <shellapi.h>

#include <climits>

#include "platform/wide_text.h"
#include "platform/windows/narrow_code_page.h"
#include "platform/windows/windows_handles.h"

namespace vardocket {
namespace {

// Set once at start-up, before any other thread runs.
unsigned narrowCodePage = CP_ACP;

}  // namespace

unsigned NarrowCodePage() { return narrowCodePage; }

void UseUtf8Texts() { narrowCodePage = CP_UTF8; }

bool IsWholeNarrowText(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return MultiByteToWideChar(narrowCodePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             nullptr, 0) > 0;
}

std::string AnsiToNarrow(std::string_view text) {
  if (narrowCodePage == CP_ACP) return std::string(text);
  return WideToNarrow(CodePageToWide(CP_ACP, text));
}

std::string NarrowToUtf8(std::string_view text) {
  if (narrowCodePage == CP_UTF8) return std::string(text);
  return WideToCodePage(CP_UTF8, CodePageToWide(narrowCodePage, text));
}

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  int count = 0;
  LocalBuffer<wchar_t*> wide;
  *wide.Receive() = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide.Get() == nullptr) return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    arguments.push_back(WideToNarrow(reinterpret_cast<const char16_t*>(wide.Get()[i])));
  }
  return arguments;
}

std::filesystem::path PathFromNarrow(const std::string& text) {
  const std::u16string wide = NarrowToWide(text);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

}  // namespace vardocket
