#include "import/results/import_summary.h"

#include <gtest/gtest.h>

#include <chrono>

#include "import/results/duration_text.h"
#include "import/import_options.h"

namespace vardocket {
namespace {

using std::chrono::milliseconds;

OutcomeTally TallyOf(std::initializer_list<std::pair<RecordOutcome, int>> counts) {
  OutcomeTally tally;
  for (auto [outcome, count] : counts) {
    for (int i = 0; i < count; ++i) tally.Add(outcome);
  }
  return tally;
}

TEST(ComposeImportSummary, CountsEachOutcomeOfTheMode) {
  EXPECT_EQ(ComposeImportSummary(TallyOf({{RecordOutcome::kRegistered, 7}, {RecordOutcome::kAlreadyRegistered, 2},
                                          {RecordOutcome::kFailed, 1}}),
                                 false, milliseconds(2000)),
            "10 records in 2.0 s (5 records/s): 7 registered, 2 already registered, 1 failed\n");
  EXPECT_EQ(ComposeImportSummary(TallyOf({{RecordOutcome::kRolledBack, 1}}), true, milliseconds(250)),
            "1 record in 0.2 s (4 records/s): 1 rolled back, 0 not found, 0 failed\n");
  EXPECT_EQ(ComposeImportSummary(OutcomeTally(), false, milliseconds(0)),
            "0 records in 0.0 s (0 records/s): 0 registered, 0 already registered, 0 failed\n");
  EXPECT_EQ(ComposeImportSummary(TallyOf({{RecordOutcome::kRegistered, 3723}}), false, std::chrono::seconds(3723)),
            "3723 records in 1:02:03 (1 records/s): 3723 registered, 0 already registered, 0 failed\n");
}

// A run that ended early counts only what it did, and adds what it did not
// reach.
TEST(ComposeImportSummary, AddsTheRecordsNotReached) {
  const OutcomeTally tally =
      TallyOf({{RecordOutcome::kRegistered, 6}, {RecordOutcome::kFailed, 2}, {RecordOutcome::kNotReached, 12}});
  EXPECT_EQ(ComposeImportSummary(tally, false, milliseconds(2000)),
            "8 records in 2.0 s (4 records/s): 6 registered, 0 already registered, 2 failed, 12 not reached\n");
  EXPECT_EQ(ComposeImportSummary(tally, false, milliseconds(2000), true),
            "8 records in 2.0 s (4 records/s): 6 registered, 0 already registered, 2 failed, 12 not reached"
            " and the rest of the input not read\n");
  EXPECT_EQ(ComposeImportSummary(TallyOf({{RecordOutcome::kRolledBack, 1}}), true, milliseconds(1000), true),
            "1 record in 1.0 s (1 records/s): 1 rolled back, 0 not found, 0 failed, 0 not reached"
            " and the rest of the input not read\n");
}

TEST(ImportExitStatus, IsOneWhenAnyRecordFailed) {
  EXPECT_EQ(ImportExitStatus(OutcomeTally()), kImportAllDone);
  EXPECT_EQ(ImportExitStatus(TallyOf({{RecordOutcome::kRegistered, 3}, {RecordOutcome::kAlreadyRegistered, 1},
                                      {RecordOutcome::kRolledBack, 1}, {RecordOutcome::kNotFound, 1}})),
            kImportAllDone);
  EXPECT_EQ(ImportExitStatus(TallyOf({{RecordOutcome::kRegistered, 999}, {RecordOutcome::kFailed, 1}})),
            kImportSomeFailed);
  EXPECT_EQ(ImportExitStatus(TallyOf({{RecordOutcome::kRegistered, 999}, {RecordOutcome::kNotReached, 1}})),
            kImportSomeFailed);
  EXPECT_EQ(kImportAllDone, 0);
  EXPECT_EQ(kImportSomeFailed, 1);
}

TEST(FormatClockDuration, ShowsMinutesAndSecondsThenHours) {
  const struct {
    milliseconds duration;
    const char* text;
  } cases[] = {
      {milliseconds(0), "0:00"},          {milliseconds(999), "0:00"},       {milliseconds(7000), "0:07"},
      {milliseconds(754000), "12:34"},    {milliseconds(3599999), "59:59"},  {milliseconds(3600000), "1:00:00"},
      {milliseconds(90061000), "25:01:01"}, {milliseconds(-5000), "0:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatClockDuration(c.duration), c.text) << c.duration.count();
}

}  // namespace
}  // namespace vardocket
