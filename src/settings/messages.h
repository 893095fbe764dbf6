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

}  // namespace vardocket
