// Vardocket: registers one attached file against a business document, takes
// such a registration back, or tests the database connection.
#include "database/program_end.h"
#include "driver/command_line.h"
#include "platform/executable_path.h"
#include "platform/multibyte_text.h"
#include "platform/standard_streams.h"
#include "settings/settings_path.h"

int main(int argc, char** argv) {
  vardocket::PrepareStandardStreams();
  vardocket::InitializeTextLocale();
  vardocket::RecordExecutablePath(vardocket::GetExecutablePath(argc > 0 ? argv[0] : nullptr));
  return vardocket::EndProgram(vardocket::RunCommandLine(argc, argv));
}
