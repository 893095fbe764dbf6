// The import's second way to the table for a batch's rows: the product's
// own client library (DatabaseProduct::bulkChannel), on a connection of its
// own made from the ODBC connection's settings (its connection string and
// time limits) and proven to reach the same database or file before any row
// goes down it. A batch through it has RegisterTogether's contract and
// failure kinds, so the importer decides its next step in the same place
// whichever way the batch went; the one-by-one step stays on ODBC.
//
// A channel is used by one importer, on that importer's thread; it owns its
// connection, which it closes when it is destroyed or opened again.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "attachment/attachment_request.h"
#include "attachment/batch_registration.h"
#include "database/ado_database.h"
#include "database/database_products.h"

namespace vardocket {

class BulkChannelConnection {
 public:
  virtual ~BulkChannelConnection() = default;

  // (Re)opens the channel's connection beside `database` and proves that it
  // reaches the same database; nullopt once it does, else why not, in one
  // sentence without any password. REQUIRES: `database` is open.
  virtual std::optional<std::string> Open(CADODatabase& database) = 0;
  // RegisterTogether through the channel. REQUIRES: Open succeeded last.
  virtual TogetherAttempt RegisterTogether(CADODatabase& database, std::span<const AttachmentRequest> requests,
                                           BatchOrder order) = 0;
};

// A channel of kind `channel`; null for kNone, and where this build was made
// without the channel's library.
std::unique_ptr<BulkChannelConnection> MakeBulkChannel(BulkChannel channel);

// Each kind's own maker; null where this build has no such channel.
std::unique_ptr<BulkChannelConnection> MakeCopyChannel();
std::unique_ptr<BulkChannelConnection> MakeSqliteLibraryChannel();

// The one line the import shows when a channel cannot be used:
// "the batches go through ODBC" and why.
std::string ComposeBulkChannelRefusal(BulkChannel channel, const std::string& whyNot);

}  // namespace vardocket
