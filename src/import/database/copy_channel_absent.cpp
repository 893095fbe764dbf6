// A build without libpq: PostgreSQL's batches go through ODBC alone.
#include "import/database/bulk_channel.h"

namespace vardocket {

std::unique_ptr<BulkChannelConnection> MakeCopyChannel() { return nullptr; }

}  // namespace vardocket
