// vardocket-import: registers, or takes back, every attached file listed in
// a CSV file, with the rules and settings of vardocket.
#include "import/import_program.h"
#include "platform/executable_path.h"
#include "platform/multibyte_text.h"
#include "platform/standard_streams.h"
#include "settings/messages.h"
#include "settings/settings_path.h"

int main(int argc, char** argv) {
  vardocket::PrepareStandardStreams();
  vardocket::InitializeTextLocale();
  // The run tells each record in its report; the tool's per-call log would
  // pause at every line.
  vardocket::TurnOffDetailedLog();
  const std::string executable = vardocket::GetExecutablePath(argc > 0 ? argv[0] : nullptr);
  // Unknown executable path: no settings file unless --settings names one.
  if (!executable.empty()) vardocket::RecordExecutablePath(vardocket::SiblingToolPath(executable));
  return vardocket::RunImportProgram(argc, argv);
}
