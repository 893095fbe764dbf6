/*
 * Registers batches through the SQLite library, opened directly on the file behind the ODBC
 * connection. Open must succeed before RegisterTogether is called, since RegisterTogether uses the
 * statements that Open made.
 */
#include <memory>

#include "attachment/library_batch_registration.h"
#include "database/sqlite_library/sqlite_library_connection.h"
#include "import/database/bulk_channel.h"

namespace vardocket {
namespace {

class SqliteLibraryChannel final : public BulkChannelConnection {
 public:
  // The statements are dropped before the library connection they run on, and both are dropped
  // before each opening, so a failed Open leaves neither. The returned text says why it failed;
  // nullopt means the channel is open.
  std::optional<std::string> Open(CADODatabase& database) override {
    statements.reset();
    library.reset();
    const std::optional<SqliteDatabaseFile> file = FindOdbcDatabaseFile(database);
    if (!file) return "the database file of the ODBC connection is not known";
    std::string whyNot;
    library = OpenSqliteLibrary(*file, database.GetCommandTimeout(), whyNot);
    if (!library) return whyNot;
    statements = std::make_unique<LibraryBatchStatements>(*library, database.GetProduct());
    return std::nullopt;
  }

  TogetherAttempt RegisterTogether(CADODatabase& database, std::span<const AttachmentRequest> requests,
                                   BatchOrder order) override {
    return RegisterTogetherThroughLibrary(database, *statements, requests, order);
  }

 private:
  std::unique_ptr<SqliteLibraryConnection> library;
  std::unique_ptr<LibraryBatchStatements> statements;  // on `library`
};

}  // namespace

std::unique_ptr<BulkChannelConnection> MakeSqliteLibraryChannel() {
  return std::make_unique<SqliteLibraryChannel>();
}

}  // namespace vardocket
