// Every text meant for a person goes out through ShowMessage; progress texts
// go through LogDetailed. Texts arrive complete, with their own line ends.
#pragma once

#include <string>

namespace vardocket {

// MsgBoxOnError = 1: a message box captioned "Vardocket", returning when it is
// closed. Otherwise (and when no box can be shown here): the bytes on standard
// output, then a pause of five seconds (VARDOCKET_PAUSE_MS overrides it).
void ShowMessage(const std::string& text);

// Passes `text` to ShowMessage when DetailedLog is nonzero; drops it otherwise.
void LogDetailed(const std::string& text);

// From now on LogDetailed drops every text without reading the setting.
// vardocket-import calls it first: a detailed log of a million records, each
// line followed by the console pause or a message box, would stop the import.
void TurnOffDetailedLog();

}  // namespace vardocket
