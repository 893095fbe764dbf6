// The audit log's line for one run of vardocket-import (audit/audit_log.h):
// the file, the count of each outcome of the run's mode, the records per
// second, the exit status and the report's path. One line per run: the run
// that went through its records writes it at its end; a run that ended
// before (a usage error, no settings file, no connection) gets its line from
// main, with what its arguments name.
#pragma once

#include <chrono>

#include "import/import_options.h"
#include "import/results/import_outcome.h"

namespace vardocket {

// For a run that went through its records; RunImportProgram calls it last.
void AppendImportAuditLine(const ImportOptions& options, const OutcomeTally& tally,
                           std::chrono::steady_clock::duration elapsed, int exitStatus);

// For a run that ended without its line (so before its records); does
// nothing when the run wrote its line already. `argv` are the program's
// arguments, as RunImportProgram got them.
void AppendMissingImportAuditLine(int argc, const char* const* argv, std::chrono::steady_clock::duration elapsed,
                                  int exitStatus);

}  // namespace vardocket
