#include "import/import_run.h"

#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "import/batch_hand_over.h"
#include "import/batch_reading.h"

namespace vardocket {
namespace {

// Sends batches and tells their records' results; decides when the run ends.
class BatchSender {
 public:
  BatchSender(AttachmentBatchImporter& importer, const ImportRunSettings& settings, ResultRecorder& recorder,
              ProgressMeter* progress, ImportRunEnd& end)
      : importer(importer), settings(settings), recorder(recorder), progress(progress), end(end) {}

  // Sends `batch` and tells its results, unless the run must end first;
  // false once the run has ended. A batch sent is left without records; one
  // not sent is left as it was.
  bool Send(ReadBatch& batch) {
    // Records read before a failed read are still done.
    if (batch.inputEnd == CsvReadStatus::kInputError) end.reason = ImportRunEnd::Reason::kInputError;
    if (batch.slots.empty()) return true;
    if (const auto reason = ReasonToEndBeforeBatch()) {
      end.reason = *reason;
      return false;
    }
    end.stopMessage = Flush(batch);
    if (progress) progress->Update(recorder.Tally().Total(), batch.inputBytesConsumed);
    if (!end.stopMessage) return true;
    end.reason = ImportRunEnd::Reason::kStopped;
    return false;
  }

  // Tells the records of the batches not sent (in file order), then
  // `carried` (read, in none of them), then those of the rest of the input
  // when it may be read, as not reached.
  void TellNotReached(std::initializer_list<const ReadBatch*> batches, const std::optional<ImportRecord>& carried,
                      ImportRecordReader& reader) {
    for (const ReadBatch* batch : batches) {
      if (!batch) continue;
      for (const BatchSlot& slot : batch->slots) NotReached(slot.number, slot.firstLine);
    }
    if (carried) NotReached(carried->number, carried->csv.firstLine);
    if (!settings.readRestAfterEarlyEnd) {
      end.restNotRead = true;
      return;
    }
    ImportRecord record;
    CsvReadStatus status;
    while ((status = reader.Next(record)) == CsvReadStatus::kRecord) NotReached(record.number, record.csv.firstLine);
    if (status == CsvReadStatus::kInputError) end.restNotRead = true;
  }

 private:
  // Why the run must send nothing more before the next batch, if it must.
  std::optional<ImportRunEnd::Reason> ReasonToEndBeforeBatch() {
    if (settings.stopRequested && settings.stopRequested()) return ImportRunEnd::Reason::kInterrupted;
    if (!recorder.FlushReport()) return ImportRunEnd::Reason::kReportFailed;
    return std::nullopt;
  }

  // Applies the batch and tells its results; returns the importer's stop
  // message, if it gave one.
  std::optional<std::string> Flush(ReadBatch& batch) {
    BatchAnswer answer;
    if (!batch.requests.empty()) answer = importer.ImportOwnedBatch(std::move(batch.requests));
    std::size_t next = 0;
    for (BatchSlot& slot : batch.slots) {
      RecordResult result{slot.number, slot.firstLine, RecordOutcome::kFailed, std::move(slot.failure)};
      if (!slot.refused) {
        if (next < answer.results.size()) {
          result.outcome = answer.results[next].outcome;
          result.message = std::move(answer.results[next].message);
        } else {
          // An importer that answers short must not make records vanish
          // from the report or count as done.
          result.message = "no result from the database layer";
        }
        ++next;
      }
      recorder.Record(result);
    }
    batch.slots.clear();
    batch.requests.clear();
    return std::move(answer.stopMessage);
  }

  void NotReached(std::uint64_t number, std::uint64_t firstLine) {
    recorder.Record({number, firstLine, RecordOutcome::kNotReached, ""});
  }

  AttachmentBatchImporter& importer;
  const ImportRunSettings& settings;
  ResultRecorder& recorder;
  ProgressMeter* progress;
  ImportRunEnd& end;
};

void ReadAndSendInTurn(ImportRecordReader& reader, const ImportRunSettings& settings, BatchSender& sender) {
  BatchReader batches(reader, settings, settings.batchBytes);
  const auto always = [](std::size_t, std::size_t) { return true; };
  ReadBatch batch;
  for (;;) {
    batches.Next(always, batch);
    if (!sender.Send(batch)) {
      sender.TellNotReached({&batch}, batches.Carried(), reader);
      return;
    }
    if (batch.inputEnd) return;
  }
}

// The reading thread: hands batches over until the input ends or the run
// does; leaves in `notHandedOver` what it held then.
void ReadBatchesAhead(BatchReader& batches, BatchHandOver& handOver, ReadBatch& notHandedOver) {
  const auto roomFor = [&](std::size_t batchBytes, std::size_t cost) {
    return handOver.WaitForRoom(batchBytes, cost);
  };
  for (;;) {
    ReadBatch batch = handOver.TakeSpare().value_or(ReadBatch{});
    batches.Next(roomFor, batch);
    const bool last = batch.inputEnd.has_value();
    if (batch.cut || !handOver.Put(batch)) {
      notHandedOver = std::move(batch);
      return;
    }
    if (last) return;
  }
}

// The next batch is read on a thread of its own while one is at the
// database, so that reading and converting records overlaps the database's
// work; a batch ends at half the byte bound, so that two fit under it.
void ReadAheadWhileSending(ImportRecordReader& reader, const ImportRunSettings& settings, BatchSender& sender) {
  BatchHandOver handOver(settings.batchBytes);
  BatchReader batches(reader, settings, settings.batchBytes / 2);
  // What the reading side held when the run ended, and why it failed.
  ReadBatch notHandedOver;
  std::exception_ptr readingFailure;
  std::thread reading([&] {
    try {
      ReadBatchesAhead(batches, handOver, notHandedOver);
    } catch (...) {
      readingFailure = std::current_exception();
    }
    handOver.ReaderFinished();
  });
  std::optional<ReadBatch> notSent;
  try {
    while (std::optional<ReadBatch> batch = handOver.Take()) {
      if (!sender.Send(*batch)) {
        notSent = std::move(batch);
        break;
      }
      const bool last = batch->inputEnd.has_value();
      handOver.Sent(std::move(*batch));
      if (last) break;
    }
  } catch (...) {
    handOver.End();
    reading.join();
    throw;
  }
  handOver.End();
  reading.join();
  if (readingFailure) std::rethrow_exception(readingFailure);
  if (!notSent) return;
  const std::optional<ReadBatch> waiting = handOver.TakeLeftOver();
  sender.TellNotReached({&*notSent, waiting ? &*waiting : nullptr, &notHandedOver}, batches.Carried(), reader);
}

}  // namespace

int ImportRunExitStatus(const ImportRunEnd& end, const OutcomeTally& tally) {
  if (end.reason == ImportRunEnd::Reason::kInputDone) return ImportExitStatus(tally);
  if (end.reason == ImportRunEnd::Reason::kReportFailed) return kImportSomeFailed;
  const bool anyDone = tally.Total() > tally.Count(RecordOutcome::kNotReached);
  return anyDone ? kImportSomeFailed : kImportNotStarted;
}

ImportRunEnd ImportRecords(ImportRecordReader& reader, AttachmentBatchImporter& importer,
                           const ImportRunSettings& settings, ResultRecorder& recorder, ProgressMeter* progress) {
  ImportRunEnd end;
  BatchSender sender(importer, settings, recorder, progress, end);
  if (settings.readAhead) {
    ReadAheadWhileSending(reader, settings, sender);
  } else {
    ReadAndSendInTurn(reader, settings, sender);
  }
  recorder.FlushReport();
  return end;
}

}  // namespace vardocket
