#include "settings/connection_text.h"

#include "settings/connection_string_decoding.h"
#include "platform/text_code_page.h"
#include "settings/settings.h"

namespace vardocket {

// Decoded before it is converted: an encoded body holds bytes beyond ASCII
// that are code units of the encoding, not characters, and the plain text it
// gives back is in the code page of the settings file, as the encoder read it.
std::string ReadConnectionText() {
  return AnsiToNarrow(DecodeConnectionString(ReadRawSettingString("General", "ConnectionString", "")));
}

std::string ConnectionStringPart(const std::string& connectionText) {
  return connectionText.substr(0, connectionText.find('\0'));
}

}  // namespace vardocket
