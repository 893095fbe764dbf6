#include "settings/messages.h"

#include <cstdlib>

#include "platform/decimal_conversion.h"
#include "platform/dialog.h"
#include "platform/sleep.h"
#include "platform/standard_streams.h"
#include "settings/settings.h"

namespace vardocket {
namespace {

constexpr unsigned kDefaultPauseMilliseconds = 5000;

// Scripted callers and tests may shorten the pause; anything unreadable keeps
// the default, so a typo never removes the pause a person relies on.
unsigned PauseMilliseconds() {
  const char* value = std::getenv("VARDOCKET_PAUSE_MS");
  if (value == nullptr || *value == '\0') return kDefaultPauseMilliseconds;
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(value, &end, 10);
  if (*end != '\0' || value[0] == '-' || parsed > 3600000UL) return kDefaultPauseMilliseconds;
  return static_cast<unsigned>(parsed);
}

// A text that cannot be written (standard output closed, its reader gone) is
// lost and the call goes on: nothing may change its outcome. The pause stays,
// so every message costs the same whether or not anyone reads it.
void WriteToConsole(const std::string& text) {
  WriteStandardOutput(text);
  SleepMilliseconds(PauseMilliseconds());
}

}  // namespace

void ShowMessage(const std::string& text) {
  const bool messageBox = ConvertDecimal(ReadSettingString("General", "MsgBoxOnError", "0")) == 1;
  if (messageBox && ShowDialog("Vardocket", text)) return;
  WriteToConsole(text);
}

void LogDetailed(const std::string& text) {
  if (ReadSettingInt("General", "DetailedLog", 0) != 0) ShowMessage(text);
}

}  // namespace vardocket
