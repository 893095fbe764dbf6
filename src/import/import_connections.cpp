/*
 * Opens the import's connections from the settings' connection text, with the first connection
 * deciding the database product. For a file database, that file joins the ReportGuard's protected
 * files, and the report path is checked again before any further connection opens. Any failed open
 * returns its message, and the local vector's unique_ptrs release the connections opened so far.
 * CloseAll closes each connection, ignoring COM errors.
 */
#include "import/import_connections.h"

#include "configured_database/configured_database.h"
#include "configured_database/database_file.h"
#include "platform/file_identity.h"
#include "settings/connection_text.h"

namespace vardocket {
namespace {

Result<std::unique_ptr<CADODatabase>, std::string> OpenJobConnection(const std::string& connectionText) {
  auto opened = OpenDatabaseFromSettings(connectionText);
  // The driver's last error follows the fixed first line of the message.
  if (!opened) return Failure{"cannot connect to the database:\n" + opened.Error().lastError};
  return std::move(*opened);
}

}  // namespace

Result<Done, std::string> ReportGuard::Check() const {
  if (!options.reportPath) return Done{};
  const std::optional<std::string> conflict = FindReportConflict(*options.reportPath, protectedFiles);
  if (!conflict) return Done{};
  return Failure{"the report " + *options.reportPath + " is " + *conflict + "; it is left as it is"};
}

Result<JobConnections, std::string> OpenJobConnections(const ImportOptions& options, ReportGuard& guard) {
  const std::string connectionText = ReadConnectionText();
  JobConnections databases;
  auto first = OpenJobConnection(connectionText);
  if (!first) return Failure{first.Error()};
  databases.push_back(std::move(*first));
  const DatabaseProduct& product = databases.front()->GetProduct();
  if (product.fileDatabase) {
    const std::string databaseFile = DatabaseFileOf(*databases.front(), ConnectionStringPart(connectionText));
    guard.protectedFiles.push_back({"the database file", LookAtFile(databaseFile)});
    // The report is refused here, before the remaining job connections are opened.
    if (const auto checked = guard.Check(); !checked) return Failure{checked.Error()};
  }
  // A single-writer product forces one connection. Otherwise, e.g. jobs = 4 makes the loop open 3
  // more, 4 in all.
  const unsigned jobs = product.singleWriter ? 1 : options.jobs;
  for (unsigned job = 1; job < jobs; ++job) {
    auto next = OpenJobConnection(connectionText);
    if (!next) return Failure{next.Error()};
    databases.push_back(std::move(*next));
  }
  return databases;
}

void CloseAll(JobConnections& databases) {
  for (auto& database : databases) {
    // Only _com_error is caught, so the remaining connections are still closed.
    try {
      database->Close();
    } catch (const _com_error&) {
      // The import is done; the server ends a session it cannot close.
    }
  }
}

}  // namespace vardocket
