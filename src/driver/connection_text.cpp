#include "driver/connection_text.h"

#include "settings/connection_string_decoding.h"
#include "settings/settings.h"

namespace vardocket {

std::string ReadConnectionText() {
  std::string text = DecodeConnectionString(ReadSettingString("General", "ConnectionString", ""));
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace vardocket
