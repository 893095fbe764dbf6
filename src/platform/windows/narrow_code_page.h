// The code page of the process's narrow texts (see platform/text_code_page.h)
// and conversions between a given code page and UTF-16, for the Windows
// sources that convert texts.
#pragma once

#include <string>
#include <string_view>

namespace vardocket {

// CP_ACP until UseUtf8Texts makes it CP_UTF8.
unsigned NarrowCodePage();

// `text` of `codePage` in UTF-16; bytes that are no character become what the
// system makes of them (a replacement character).
std::u16string CodePageToWide(unsigned codePage, std::string_view text);

// `text` in `codePage`; characters the code page lacks become the system's
// default character ('?').
std::string WideToCodePage(unsigned codePage, std::u16string_view text);

}  // namespace vardocket
