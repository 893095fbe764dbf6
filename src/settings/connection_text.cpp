#include "settings/connection_text.h"

#include "settings/connection_string_decoding.h"
#include "settings/settings.h"

namespace vardocket {

std::string ReadConnectionText() {
  return DecodeConnectionString(ReadSettingString("General", "ConnectionString", ""));
}

std::string ConnectionStringPart(const std::string& connectionText) {
  return connectionText.substr(0, connectionText.find('\0'));
}

}  // namespace vardocket
