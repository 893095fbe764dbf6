/*
 * Provides the PostgreSQL bulk channel on a libpq session. Open builds a fresh session from the
 * ODBC connection's string and time limits, then checks that it reaches the same database.
 * RegisterTogether passes each batch to the COPY registration on that session.
 */
#include <memory>

#include "attachment/copy/copy_registration.h"
#include "database/libpq/libpq_session.h"
#include "database/libpq/same_database.h"
#include "import/database/bulk_channel.h"

namespace vardocket {
namespace {

class CopyChannel final : public BulkChannelConnection {
 public:
  std::optional<std::string> Open(CADODatabase& database) override {
    // Each Open replaces any earlier session, so a reopen after a lost connection starts with a
    // new one.
    session = std::make_unique<libpq::Session>();
    const libpq::SessionLimits limits{static_cast<int>(database.GetConnectionTimeout()),
                                      static_cast<int>(database.GetCommandTimeout())};
    if (!session->Open(database.GetConnectionString(), limits)) {
      return "libpq cannot connect: " + session->LastError().description;
    }
    // nullopt here means the check passed and the channel may be used.
    return libpq::ProveSameDatabase(database, *session);
  }

  TogetherAttempt RegisterTogether(CADODatabase&, std::span<const AttachmentRequest> requests,
                                   BatchOrder order) override {
    return RegisterTogetherByCopy(*session, requests, order);
  }

 private:
  std::unique_ptr<libpq::Session> session;
};

}  // namespace

std::unique_ptr<BulkChannelConnection> MakeCopyChannel() { return std::make_unique<CopyChannel>(); }

}  // namespace vardocket
