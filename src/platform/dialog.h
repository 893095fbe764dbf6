// A desktop message box with one OK button that blocks until a person closes it.
#pragma once

#include <string>

namespace vardocket {

// Shows `text` under `caption` and returns once the box is closed.
// Returns false, having shown nothing, when no dialog can be shown here (no
// display, no dialog program); the caller then writes the text elsewhere so
// that no message is ever lost.
bool ShowDialog(const std::string& caption, const std::string& text);

}  // namespace vardocket
