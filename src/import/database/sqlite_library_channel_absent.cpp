// A build without the SQLite library: an SQLite file's batches go through
// ODBC alone.
#include "import/database/bulk_channel.h"

namespace vardocket {

std::unique_ptr<BulkChannelConnection> MakeSqliteLibraryChannel() { return nullptr; }

}  // namespace vardocket
