// Vardocket: registers one attached file against a business document, takes
// such a registration back, or tests the database connection.
#include "driver/command_line.h"
#include "platform/executable_path.h"
#include "platform/multibyte_text.h"
#include "settings/settings_path.h"

int main(int argc, char** argv) {
  vardocket::InitializeTextLocale();
  std::string executable = vardocket::GetExecutablePath();
  // Should the system not tell the path, the invocation name is the best guess.
  if (executable.empty() && argc > 0 && argv[0]) executable = argv[0];
  vardocket::RecordExecutablePath(executable);
  return vardocket::RunCommandLine(argc, argv);
}
