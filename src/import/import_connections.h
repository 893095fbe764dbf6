// The connections an import run works on, opened through the configured
// database as the vardocket call opens its own, and the files a report
// must never be written over, the database's own file among them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/ado_database.h"
#include "database/result.h"
#include "import/import_options.h"
#include "import/results/report_output.h"

namespace vardocket {

// The files a report must not write over, and the check of the report
// against them.
struct ReportGuard {
  const ImportOptions& options;
  std::vector<ProtectedFile> protectedFiles;

  // The message refusing the report when it would write over one of them.
  Result<Done, std::string> Check() const;
};

using JobConnections = std::vector<std::unique_ptr<CADODatabase>>;

// One open connection per job (one for a database that takes one writer at
// a time, such as a database file); a database file joins the guarded
// files. The message saying why the run cannot start when they cannot all
// be opened.
Result<JobConnections, std::string> OpenJobConnections(const ImportOptions& options, ReportGuard& guard);

// Closes every connection; a session that cannot be closed is left to the server.
void CloseAll(JobConnections& databases);

}  // namespace vardocket
