#include "platform/text_code_page.h"

namespace vardocket {

void UseUtf8Texts() {}

bool IsWholeNarrowText(std::string_view) { return true; }

std::string AnsiToNarrow(std::string_view text) { return std::string(text); }

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

std::string NarrowToUtf8(std::string_view text) { return std::string(text); }

std::filesystem::path PathFromNarrow(const std::string& text) { return std::filesystem::path(text); }

}  // namespace vardocket
