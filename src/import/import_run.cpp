#include "import/import_run.h"

#include <vector>

#include "import/records/record_request.h"

namespace vardocket {
namespace {

// A record of the batch: its place in the file and, when it was refused
// before reaching the database, why.
struct BatchSlot {
  std::uint64_t number = 0;
  std::uint64_t firstLine = 0;
  bool refused = false;
  std::string failure;
};

class Batch {
 public:
  Batch(AttachmentBatchImporter& importer, ResultRecorder& recorder, const ImportRunSettings& settings)
      : importer(importer), recorder(recorder), settings(settings) {}

  // What `record` counts against the batch's byte limit.
  std::size_t CostOf(const ImportRecord& record) const {
    std::size_t fieldBytes = 0;
    for (const std::string& field : record.csv.fields) fieldBytes += field.size();
    return settings.recordOverheadBytes + settings.fieldByteCopies * fieldBytes;
  }

  // True when `cost` more would take a batch that holds records past its
  // byte limit.
  bool WouldOverflow(std::size_t cost) const { return !slots.empty() && bytes + cost > settings.batchBytes; }

  void Add(const ImportRecord& record, std::size_t cost, RecordConversion conversion) {
    BatchSlot slot{record.number, record.csv.firstLine, !conversion.converted, std::move(conversion.failure)};
    bytes += cost;
    slots.push_back(std::move(slot));
    if (conversion.converted) requests.push_back(std::move(conversion.request));
  }

  std::size_t Records() const { return slots.size(); }
  bool Full() const { return slots.size() >= settings.batchSize || bytes >= settings.batchBytes; }

  // Applies the batch and tells its results; returns the importer's stop
  // message, if it gave one.
  std::optional<std::string> Flush() {
    BatchAnswer answer;
    if (!requests.empty()) answer = importer.ImportOwnedBatch(std::move(requests));
    std::size_t next = 0;
    for (BatchSlot& slot : slots) {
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
    Clear();
    return std::move(answer.stopMessage);
  }

  // Tells every record of the batch as not reached, sending nothing.
  void Abandon() {
    for (const BatchSlot& slot : slots) recorder.Record({slot.number, slot.firstLine, RecordOutcome::kNotReached, ""});
    Clear();
  }

 private:
  void Clear() {
    slots.clear();
    requests.clear();
    bytes = 0;
  }

  AttachmentBatchImporter& importer;
  ResultRecorder& recorder;
  const ImportRunSettings& settings;
  std::vector<BatchSlot> slots;
  std::vector<AttachmentRequest> requests;
  std::size_t bytes = 0;
};

// Why the run must send nothing more before the next batch, if it must stop.
std::optional<ImportRunEnd::Reason> ReasonToEndBeforeBatch(const ImportRunSettings& settings,
                                                           ResultRecorder& recorder) {
  if (settings.stopRequested && settings.stopRequested()) return ImportRunEnd::Reason::kInterrupted;
  if (!recorder.FlushReport()) return ImportRunEnd::Reason::kReportFailed;
  return std::nullopt;
}

// Tells the records of the unsent batch, then `pending` (read, not yet in
// the batch), then those of the rest of the input when it may be read, as
// not reached.
void TellRecordsNotReached(ImportRecordReader& reader, Batch& batch, const ImportRecord* pending,
                           const ImportRunSettings& settings, ResultRecorder& recorder, ImportRunEnd& end) {
  batch.Abandon();
  if (pending) recorder.Record({pending->number, pending->csv.firstLine, RecordOutcome::kNotReached, ""});
  if (!settings.readRestAfterEarlyEnd) {
    end.restNotRead = true;
    return;
  }
  ImportRecord record;
  CsvReadStatus status;
  while ((status = reader.Next(record)) == CsvReadStatus::kRecord) {
    recorder.Record({record.number, record.csv.firstLine, RecordOutcome::kNotReached, ""});
  }
  if (status == CsvReadStatus::kInputError) end.restNotRead = true;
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
  Batch batch(importer, recorder, settings);
  // Sends the batch unless the run must end first; false once it has ended.
  auto send = [&] {
    if (const auto reason = ReasonToEndBeforeBatch(settings, recorder)) {
      end.reason = *reason;
      return false;
    }
    end.stopMessage = batch.Flush();
    if (progress) progress->Update(recorder.Tally().Total(), reader.BytesConsumed());
    if (!end.stopMessage) return true;
    end.reason = ImportRunEnd::Reason::kStopped;
    return false;
  };
  ImportRecord record;
  for (;;) {
    const CsvReadStatus status = reader.Next(record);
    if (status != CsvReadStatus::kRecord) {
      // Records read before a failed read are still done.
      if (status == CsvReadStatus::kInputError) end.reason = ImportRunEnd::Reason::kInputError;
      if (batch.Records() > 0 && !send()) TellRecordsNotReached(reader, batch, nullptr, settings, recorder, end);
      break;
    }
    const std::size_t cost = batch.CostOf(record);
    if (batch.WouldOverflow(cost) && !send()) {
      TellRecordsNotReached(reader, batch, &record, settings, recorder, end);
      break;
    }
    batch.Add(record, cost, ConvertRecordToRequest(record.csv, settings.rollback));
    if (batch.Full() && !send()) {
      TellRecordsNotReached(reader, batch, nullptr, settings, recorder, end);
      break;
    }
  }
  recorder.FlushReport();
  return end;
}

}  // namespace vardocket
