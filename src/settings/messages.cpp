#include "settings/messages.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dialog.h"
#include "platform/sleep.h"
#include "settings/decimal_conversion.h"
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

void WriteToConsole(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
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
