#include "import/import_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "import/import_options.h"

namespace vardocket {
namespace {

// Stands in for the database side: registers each file name once, and can be
// told to fail one name or to give up at a given batch.
class ScriptedImporter : public AttachmentBatchImporter {
 public:
  BatchAnswer ImportBatch(std::span<const AttachmentRequest> requests) override {
    batchSizes.push_back(requests.size());
    BatchAnswer answer;
    for (const AttachmentRequest& request : requests) {
      seen.push_back(request);
      if (request.fileName == failingName) {
        answer.results.push_back({RecordOutcome::kFailed, "Quary: refused\n"});
      } else if (std::find(registered.begin(), registered.end(), request.fileName) != registered.end()) {
        answer.results.push_back({RecordOutcome::kAlreadyRegistered, ""});
      } else {
        registered.push_back(request.fileName);
        answer.results.push_back({RecordOutcome::kRegistered, ""});
      }
    }
    if (batchSizes.size() == stopAtBatch) answer.stopMessage = "Connection Faild: gone";
    if (answerShort && !answer.results.empty()) answer.results.pop_back();
    return answer;
  }

  std::string failingName = "bad.pdf";
  std::size_t stopAtBatch = 0;
  bool answerShort = false;
  std::vector<std::size_t> batchSizes;
  std::vector<AttachmentRequest> seen;
  std::vector<std::string> registered;
};

struct ImportOutcomes {
  ImportRunEnd end;
  std::string report;
  std::string errors;
  OutcomeTally tally;
};

ImportOutcomes ImportText(const std::string& text, ScriptedImporter& importer, ImportRunSettings settings, bool withReport) {
  std::istringstream input(text);
  ImportRecordReader reader(input);
  std::ostringstream report;
  std::ostringstream errors;
  ReportWriter writer(report);
  ResultRecorder recorder(withReport ? &writer : nullptr, errors, nullptr);
  ImportOutcomes run;
  run.end = ImportRecords(reader, importer, settings, recorder, nullptr);
  run.report = report.str();
  run.errors = errors.str();
  run.tally = recorder.Tally();
  return run;
}

const std::string kFile =
    "FirmCode,DocType,DocNumber,FileName\r\n"
    "1,323,100,a.pdf\r\n"
    "x,323,101,b.pdf\r\n"
    "1,323,102,a.pdf\r\n"
    "1,323\r\n"
    "1,323,104,bad.pdf\r\n"
    "2,17,105,\"c,\"\"d\"\".pdf\",anna,\"two\r\nlines\",3\r\n";

TEST(ImportRecords, TellsEveryRecordInFileOrderWhateverTheBatchSize) {
  const std::string expectedReport =
      "record,outcome,message\r\n"
      "1,registered,\r\n"
      "2,failed,\"FirmCode is not a number: \"\"x\"\"\"\r\n"
      "3,already registered,\r\n"
      "4,failed,\"too few fields: 2, FirmCode, DocType, DocNumber and FileName are needed\"\r\n"
      "5,failed,Quary: refused\r\n"
      "6,registered,\r\n";
  for (std::size_t batchSize : {1, 2, 4, 1000}) {
    ScriptedImporter importer;
    const ImportOutcomes run = ImportText(kFile, importer, {false, batchSize}, true);
    EXPECT_EQ(run.end.reason, ImportRunEnd::Reason::kInputDone);
    EXPECT_EQ(run.report, expectedReport) << "batch size " << batchSize;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.tally.Count(RecordOutcome::kFailed), 3u);
    EXPECT_EQ(run.tally.Total(), 6u);
    for (std::size_t size : importer.batchSizes) EXPECT_LE(size, batchSize);
    // Only the records that passed the checks reach the database, in order.
    ASSERT_EQ(importer.seen.size(), 4u);
    EXPECT_EQ(importer.seen[3].fileName, "c,\"d\".pdf");
    EXPECT_EQ(importer.seen[3].description, "two\r\nlines");
    EXPECT_EQ(importer.seen[3].lineNumber, 3);
    EXPECT_EQ(importer.seen[3].firmCode, 2);
  }
}

TEST(ImportRecords, ListsOnlyFailuresWithoutAReport) {
  ScriptedImporter importer;
  const ImportOutcomes run = ImportText(kFile, importer, {false, 2}, false);
  EXPECT_EQ(run.report, "record,outcome,message\r\n");
  EXPECT_EQ(run.errors,
            "record 2 (line 3): FirmCode is not a number: \"x\"\n"
            "record 4 (line 5): too few fields: 2, FirmCode, DocType, DocNumber and FileName are needed\n"
            "record 5 (line 6): Quary: refused\n");
}

TEST(ImportRecords, PassesTheRollbackModeToEveryRequest) {
  ScriptedImporter importer;
  ImportText(kFile, importer, {true, 3}, true);
  ASSERT_FALSE(importer.seen.empty());
  for (const AttachmentRequest& request : importer.seen) EXPECT_TRUE(request.rollback) << request.fileName;
}

TEST(ImportRecords, StopsAfterTheBatchTheImporterGaveUpOn) {
  ScriptedImporter importer;
  importer.stopAtBatch = 2;
  const ImportOutcomes run = ImportText(kFile, importer, {false, 2}, true);
  EXPECT_EQ(run.end.reason, ImportRunEnd::Reason::kStopped);
  EXPECT_EQ(run.end.stopMessage, "Connection Faild: gone");
  // Records 1 to 4 were in the first two batches; nothing after is read on.
  EXPECT_EQ(run.tally.Total(), 4u);
  EXPECT_EQ(importer.batchSizes.size(), 2u);
}

TEST(ImportRunExitStatus, TellsAnEndBeforeAnyRecordFromOneAfterSome) {
  OutcomeTally none;
  OutcomeTally done;
  done.Add(RecordOutcome::kRegistered);
  OutcomeTally failed = done;
  failed.Add(RecordOutcome::kFailed);
  using Reason = ImportRunEnd::Reason;
  const struct {
    Reason reason;
    const OutcomeTally& tally;
    int status;
  } cases[] = {
      {Reason::kInputDone, none, 0},    {Reason::kInputDone, done, 0},    {Reason::kInputDone, failed, 1},
      {Reason::kInputError, none, 2},   {Reason::kInputError, done, 1},   {Reason::kStopped, none, 2},
      {Reason::kStopped, failed, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImportRunExitStatus({c.reason, std::nullopt}, c.tally), c.status)
        << static_cast<int>(c.reason) << " after " << c.tally.Total();
  }
}

// Input that breaks off with a read error after `start`.
class BrokenInput : public std::streambuf {
 public:
  explicit BrokenInput(std::string start) : start_(std::move(start)) {
    setg(start_.data(), start_.data(), start_.data() + start_.size());
  }

 protected:
  int_type underflow() override { throw std::ios_base::failure("read error"); }

 private:
  std::string start_;
};

TEST(ImportRecords, DoesTheRecordsReadBeforeAReadError) {
  BrokenInput buffer("1,2,3,a\n1,2,3,b\n1,2,");
  std::istream input(&buffer);
  ImportRecordReader reader(input, {4, 1000});
  std::ostringstream errors;
  ResultRecorder recorder(nullptr, errors, nullptr);
  ScriptedImporter importer;
  const ImportRunEnd end = ImportRecords(reader, importer, {false, 1000}, recorder, nullptr);
  EXPECT_EQ(end.reason, ImportRunEnd::Reason::kInputError);
  EXPECT_EQ(importer.registered, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ImportRunExitStatus(end, recorder.Tally()), kImportSomeFailed);
}

TEST(ImportRecords, CountsRecordsAnImporterLeftUnansweredAsFailed) {
  ScriptedImporter importer;
  importer.answerShort = true;
  const ImportOutcomes run = ImportText("1,2,3,a\n1,2,3,b\n", importer, {false, 1000}, true);
  EXPECT_EQ(run.report,
            "record,outcome,message\r\n1,registered,\r\n2,failed,no result from the database layer\r\n");
}

TEST(ImportRecords, EndsABatchAtItsByteLimit) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "1,2,3," + std::string(100, 'a' + i) + "\n";  // 103 bytes of fields
  struct Case {
    std::size_t overheadBytes;
    std::vector<std::size_t> batchSizes;
  };
  for (const Case& c : {Case{0, {3, 3, 3, 1}}, Case{50, {2, 2, 2, 2, 2}}}) {
    SCOPED_TRACE(c.overheadBytes);
    ScriptedImporter importer;
    ImportRunSettings settings;
    settings.batchBytes = 250;
    settings.recordOverheadBytes = c.overheadBytes;
    const ImportOutcomes run = ImportText(text, importer, settings, false);
    EXPECT_EQ(run.tally.Count(RecordOutcome::kRegistered), 10u);
    EXPECT_EQ(importer.batchSizes, c.batchSizes);
  }
}

}  // namespace
}  // namespace vardocket
