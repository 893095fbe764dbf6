/*
 * Skips an unreachable target, then gives each test its own live database, with DOCUMENTS_MNG
 * unless kNone.
 */
#include "support/live_test.h"

namespace vardocket::testing {

void LiveTest::SetUp() {
  VARDOCKET_SKIP_UNLESS_LIVE(GetParam());
  database = std::make_unique<LiveDatabase>(GetParam());
  if (tables == Tables::kDocuments) database->CreateDocumentsTable();
}

}  // namespace vardocket::testing
