#include "platform/error_codes.h"

#include <cstdio>

namespace vardocket {

std::string FormatErrorCode(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(static_cast<std::uint32_t>(code)));
  return text;
}

}  // namespace vardocket
