/*
 * Picks the maker for a product's bulk channel kind and words the notice shown when a channel is
 * refused.
 */
#include "import/database/bulk_channel.h"

namespace vardocket {

std::unique_ptr<BulkChannelConnection> MakeBulkChannel(BulkChannel channel) {
  switch (channel) {
    case BulkChannel::kPostgresqlCopy: return MakeCopyChannel();
    case BulkChannel::kSqliteLibrary: return MakeSqliteLibraryChannel();
    case BulkChannel::kNone: break;
  }
  // kNone, and any kind without a case, gives null, so the batches stay on ODBC.
  return nullptr;
}

std::string ComposeBulkChannelRefusal(BulkChannel channel, const std::string& whyNot) {
  return "vardocket-import: the " + std::string(BulkChannelName(channel)) +
         " channel cannot be used (" + whyNot + "); the batches go through ODBC\n";
}

}  // namespace vardocket
