#include "import/import_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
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
  EXPECT_FALSE(run.end.restNotRead);
  // Records 1 to 4 were in the first two batches; the rest of the file is
  // read on only to tell its records as not reached.
  EXPECT_EQ(importer.batchSizes.size(), 2u);
  EXPECT_EQ(run.report,
            "record,outcome,message\r\n"
            "1,registered,\r\n"
            "2,failed,\"FirmCode is not a number: \"\"x\"\"\"\r\n"
            "3,already registered,\r\n"
            "4,failed,\"too few fields: 2, FirmCode, DocType, DocNumber and FileName are needed\"\r\n"
            "5,not reached,\r\n"
            "6,not reached,\r\n");
  EXPECT_EQ(run.tally.Count(RecordOutcome::kNotReached), 2u);
  EXPECT_EQ(ImportRunExitStatus(run.end, run.tally), kImportSomeFailed);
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

TEST(ImportRecords, EndsABatchBeforeItsByteLimit) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "1,2,3," + std::string(100, 'a' + i) + "\n";  // 103 bytes of fields
  struct Case {
    std::size_t overheadBytes;
    std::size_t copies;
    std::size_t batchBytes;
    std::vector<std::size_t> batchSizes;
  };
  const Case cases[] = {
      {0, 1, 309, {3, 3, 3, 1}},  // three records reach the limit exactly
      {0, 1, 308, {2, 2, 2, 2, 2}},  // a third would pass it
      {0, 3, 618, {2, 2, 2, 2, 2}},  // each field byte counted three times
      {50, 1, 306, {2, 2, 2, 2, 2}},
      {0, 10, 250, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},  // a record past the limit goes alone
  };
  // Reading ahead, two batches are held at a time: each ends at half the
  // bound.
  for (const bool readAhead : {false, true}) {
    for (const Case& c : cases) {
      const std::size_t bound = readAhead ? 2 * c.batchBytes : c.batchBytes;
      SCOPED_TRACE(::testing::Message() << c.overheadBytes << " + " << c.copies << " x 103, bound " << bound
                                        << (readAhead ? ", reading ahead" : ""));
      ScriptedImporter importer;
      ImportRunSettings settings;
      settings.batchBytes = bound;
      settings.recordOverheadBytes = c.overheadBytes;
      settings.fieldByteCopies = c.copies;
      settings.readAhead = readAhead;
      const ImportOutcomes run = ImportText(text, importer, settings, false);
      EXPECT_EQ(run.tally.Count(RecordOutcome::kRegistered), 10u);
      EXPECT_EQ(importer.batchSizes, c.batchSizes);
    }
  }
}

// A stop request is honoured between batches: the batch at the database
// is finished and told, nothing is sent after it, and every other record of
// the file is told as not reached, in order, so the report has a line for
// each record and the tally adds up.
TEST(ImportRecords, StopsBetweenBatchesWhenAskedAndTellsTheRestAsNotReached) {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "1,2,3,f" + std::to_string(i) + "\n";
  struct Case {
    std::size_t batchSize;
    int batchesBeforeStop;
    bool readRest;
    std::size_t reported;  // report lines after the header
  };
  for (const Case& c : {Case{3, 0, true, 10}, Case{3, 2, true, 10}, Case{4, 2, true, 10}, Case{3, 2, false, 9},
                        Case{3, 4, true, 10}}) {
    SCOPED_TRACE(::testing::Message() << "batch " << c.batchSize << ", stop after " << c.batchesBeforeStop
                                      << (c.readRest ? "" : ", rest unread"));
    ScriptedImporter importer;
    ImportRunSettings settings;
    settings.batchSize = c.batchSize;
    int asked = 0;
    settings.stopRequested = [&] { return asked++ >= c.batchesBeforeStop; };
    settings.readRestAfterEarlyEnd = c.readRest;
    // As the program: an input that may not end soon is not read ahead.
    settings.readAhead = c.readRest;
    const ImportOutcomes run = ImportText(text, importer, settings, true);
    const std::size_t sent = std::min<std::size_t>(10, c.batchSize * c.batchesBeforeStop);
    EXPECT_EQ(importer.seen.size(), sent);
    EXPECT_EQ(run.end.reason, sent == 10 ? ImportRunEnd::Reason::kInputDone : ImportRunEnd::Reason::kInterrupted);
    EXPECT_EQ(run.end.restNotRead, !c.readRest && sent < 10);
    std::string expected = "record,outcome,message\r\n";
    for (std::size_t i = 1; i <= c.reported; ++i) {
      expected += std::to_string(i) + (i <= sent ? ",registered,\r\n" : ",not reached,\r\n");
    }
    EXPECT_EQ(run.report, expected);
    EXPECT_EQ(run.tally.Count(RecordOutcome::kRegistered), sent);
    EXPECT_EQ(run.tally.Count(RecordOutcome::kNotReached), c.reported - sent);
  }
}

// A record that would take its batch past the byte limit is read before the
// run learns it must stop: it is told in its place among those not reached.
// Each record costs 14 bytes here, so a batch holds one record without being
// full, and the next record is the one that sends it.
TEST(ImportRecords, TellsTheRecordWaitingForTheNextBatchInItsPlace) {
  ScriptedImporter importer;
  ImportRunSettings settings;
  settings.batchBytes = 15;
  settings.recordOverheadBytes = 10;
  settings.fieldByteCopies = 1;
  int asked = 0;
  settings.stopRequested = [&] { return asked++ >= 1; };
  const ImportOutcomes run = ImportText("1,2,3,a\n1,2,3,b\n1,2,3,c\n", importer, settings, true);
  EXPECT_EQ(importer.batchSizes, std::vector<std::size_t>{1});
  EXPECT_EQ(run.report, "record,outcome,message\r\n1,registered,\r\n2,not reached,\r\n3,not reached,\r\n");
}

// Hands out its text one line at a time and counts the lines handed out,
// which another thread may read.
class LineByLineInput : public std::streambuf {
 public:
  explicit LineByLineInput(std::string text) : text(std::move(text)) {}
  std::atomic<std::size_t> linesServed = 0;

 protected:
  int_type underflow() override {
    if (next >= text.size()) return traits_type::eof();
    const std::size_t end = text.find('\n', next) + 1;
    setg(text.data() + next, text.data() + next, text.data() + end);
    next = end;
    ++linesServed;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text;
  std::size_t next = 0;
};

// Reading ahead, the records held stay under the bound: while a batch is at
// the database the reader has read the next batch and at most one record
// beyond it (the one waiting for room), never more; with the line the
// reader is in, four lines past the batch.
TEST(ImportRecords, ReadsAheadNoFurtherThanTheByteBoundAllows) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "1,2,3," + std::string(100, 'a' + i) + "\n";  // 103 bytes of fields
  LineByLineInput buffer(text);
  std::istream input(&buffer);
  // Small reads, so that the lines handed out are those of the records read
  // and one more at most.
  ImportRecordReader reader(input, {8, 1000});
  class WatchingImporter : public ScriptedImporter {
   public:
    explicit WatchingImporter(LineByLineInput& input) : input(input) {}
    BatchAnswer ImportBatch(std::span<const AttachmentRequest> requests) override {
      const std::size_t sentBefore = seen.size();
      BatchAnswer answer = ScriptedImporter::ImportBatch(requests);
      linesReadAhead.push_back(input.linesServed - sentBefore - requests.size());
      return answer;
    }
    LineByLineInput& input;
    std::vector<std::size_t> linesReadAhead;
  } importer(buffer);
  std::ostringstream errors;
  ResultRecorder recorder(nullptr, errors, nullptr);
  ImportRunSettings settings;
  settings.batchBytes = 4 * 103;  // two batches of two records
  settings.recordOverheadBytes = 0;
  settings.fieldByteCopies = 1;
  const ImportRunEnd end = ImportRecords(reader, importer, settings, recorder, nullptr);
  EXPECT_EQ(end.reason, ImportRunEnd::Reason::kInputDone);
  EXPECT_EQ(importer.registered.size(), 20u);
  EXPECT_EQ(importer.batchSizes, std::vector<std::size_t>(10, 2));
  for (std::size_t ahead : importer.linesReadAhead) EXPECT_LE(ahead, 4u);
}

// A failure that leaves the database side by an exception reaches the
// caller, the reading thread ended first.
TEST(ImportRecords, PassesOnWhatTheImporterThrowsWhileReadingAhead) {
  class ThrowingImporter : public ScriptedImporter {
   public:
    BatchAnswer ImportBatch(std::span<const AttachmentRequest> requests) override {
      if (!batchSizes.empty()) throw std::runtime_error("driver fault");
      return ScriptedImporter::ImportBatch(requests);
    }
  } importer;
  std::string text;
  for (int i = 1; i <= 50; ++i) text += "1,2,3,f" + std::to_string(i) + "\n";
  ImportRunSettings settings;
  settings.batchSize = 2;
  EXPECT_THROW(ImportText(text, importer, settings, true), std::runtime_error);
}

// Takes `capacity` bytes, then fails as a full disk does.
class FullDevice : public std::streambuf {
 public:
  explicit FullDevice(std::size_t capacity) : capacity(capacity) {}
  std::string taken;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (taken.size() >= capacity) return traits_type::eof();
    taken += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::size_t capacity;
};

// A report that cannot take its lines ends the run before the next batch:
// nothing more is registered that the report would not tell.
TEST(ImportRecords, StopsWhenTheReportCannotBeWritten) {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "1,2,3,f" + std::to_string(i) + "\n";
  for (const std::size_t capacity : {0, 40, 1000}) {
    SCOPED_TRACE(capacity);
    FullDevice device(capacity);
    std::ostream out(&device);
    ReportWriter writer(out);
    std::ostringstream errors;
    ResultRecorder recorder(&writer, errors, nullptr);
    std::istringstream input(text);
    ImportRecordReader reader(input);
    ScriptedImporter importer;
    ImportRunSettings settings;
    settings.batchSize = 2;
    const ImportRunEnd end = ImportRecords(reader, importer, settings, recorder, nullptr);
    if (capacity == 1000) {
      EXPECT_EQ(end.reason, ImportRunEnd::Reason::kInputDone);
      EXPECT_EQ(importer.seen.size(), 10u);
      continue;
    }
    EXPECT_EQ(end.reason, ImportRunEnd::Reason::kReportFailed);
    EXPECT_EQ(ImportRunExitStatus(end, recorder.Tally()), kImportSomeFailed);
    // The header fills 24 bytes and each line 15: a full device stops the
    // run before the first batch, 40 bytes after the batch that filled them.
    EXPECT_EQ(importer.seen.size(), capacity == 0 ? 0u : 2u);
    EXPECT_EQ(recorder.Tally().Total(), 10u);
  }
}

}  // namespace
}  // namespace vardocket
