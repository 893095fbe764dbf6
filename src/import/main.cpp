// vardocket-import: registers, or takes back, every attached file listed in
// a CSV file, with the rules and settings of vardocket.
#include <chrono>
#include <string>
#include <vector>

#include "database/program_end.h"
#include "import/import_audit_line.h"
#include "import/import_program.h"
#include "platform/executable_path.h"
#include "platform/multibyte_text.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "platform/text_code_page.h"
#include "settings/settings_path.h"

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  vardocket::PrepareStandardStreams();
  vardocket::InitializeTextLocale();
  // The CSV file is UTF-8 on every system, so on Windows every text of the
  // run is (arguments, paths, settings, messages, the report), rather than in
  // the ANSI code page that vardocket's own arguments come in.
  vardocket::UseUtf8Texts();
  const std::string executable = vardocket::GetExecutablePath(argc > 0 ? argv[0] : nullptr);
  // Unknown executable path: no settings file unless --settings names one.
  if (!executable.empty()) vardocket::RecordExecutablePath(vardocket::SiblingToolPath(executable));
  const std::vector<std::string> arguments = vardocket::ProgramArguments(argc, argv);
  std::vector<const char*> argumentTexts;
  for (const std::string& argument : arguments) argumentTexts.push_back(argument.c_str());
  argumentTexts.push_back(nullptr);
  const int argumentCount = static_cast<int>(arguments.size());
  const int exitStatus = vardocket::RunImportProgram(argumentCount, argumentTexts.data(), start);
  // A run that ended before its records has left no audit line yet.
  vardocket::AppendMissingImportAuditLine(argumentCount, argumentTexts.data(), std::chrono::steady_clock::now() - start,
                                          exitStatus);
  // A run that a stop signal ended has written its report and summary and
  // closed its connections by now; its caller learns how it ended.
  if (vardocket::StopSignalArrived()) vardocket::EndByStopSignal();
  return vardocket::EndProgram(exitStatus);
}
