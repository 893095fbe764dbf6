// The fixture of a test that runs against each live database (see
// live_databases.h). SetUp skips the test where its target cannot be reached
// (or fails it, where live databases are required) and otherwise gives it a
// database of its own, with an empty DOCUMENTS_MNG made from schema/ unless
// the fixture makes its own tables.
//
// A derived SetUp calls this one first and returns at once when
// SetUpStopped(): the test was skipped or has failed already.
//
//   class RegistrationTest : public LiveTest {};
//   TEST_P(RegistrationTest, ...) { ... database->Query(...) ... }
//   INSTANTIATE_TEST_SUITE_P(Live, RegistrationTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/live_databases.h"

namespace vardocket::testing {

class LiveTest : public ::testing::TestWithParam<LiveTarget> {
 protected:
  enum class Tables {
    kDocuments,  // DOCUMENTS_MNG from schema/, empty
    kNone,       // the test makes what it needs
  };

  explicit LiveTest(Tables tables = Tables::kDocuments) : tables(tables) {}

  void SetUp() override;

  bool SetUpStopped() const { return IsSkipped() || HasFatalFailure(); }

  // For tests whose own names take `database` (a CADODatabase, say).
  LiveDatabase& Live() const { return *database; }

  std::unique_ptr<LiveDatabase> database;

 private:
  Tables tables;
};

}  // namespace vardocket::testing
