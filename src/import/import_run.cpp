#include "import/import_run.h"

#include <vector>

#include "import/import_options.h"
#include "import/record_request.h"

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
  Batch(AttachmentBatchImporter& importer, ResultRecorder& recorder, std::size_t overheadBytes)
      : importer(importer), recorder(recorder), overheadBytes(overheadBytes) {}

  void Add(const ImportRecord& record, RecordConversion conversion) {
    BatchSlot slot{record.number, record.csv.firstLine, !conversion.converted, std::move(conversion.failure)};
    bytes += overheadBytes;
    for (const std::string& field : record.csv.fields) bytes += field.size();
    slots.push_back(std::move(slot));
    if (conversion.converted) requests.push_back(std::move(conversion.request));
  }

  std::size_t Records() const { return slots.size(); }
  std::size_t Bytes() const { return bytes; }

  // Applies the batch and tells its results; returns the importer's stop
  // message, if it gave one.
  std::optional<std::string> Flush() {
    BatchAnswer answer;
    if (!requests.empty()) answer = importer.ImportBatch(requests);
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
    slots.clear();
    requests.clear();
    bytes = 0;
    return std::move(answer.stopMessage);
  }

 private:
  AttachmentBatchImporter& importer;
  ResultRecorder& recorder;
  std::vector<BatchSlot> slots;
  std::vector<AttachmentRequest> requests;
  std::size_t bytes = 0;
  std::size_t overheadBytes;
};

}  // namespace

int ImportRunExitStatus(const ImportRunEnd& end, const OutcomeTally& tally) {
  if (end.reason == ImportRunEnd::Reason::kInputDone) return ImportExitStatus(tally);
  return tally.Total() > 0 ? kImportSomeFailed : kImportNotStarted;
}

ImportRunEnd ImportRecords(ImportRecordReader& reader, AttachmentBatchImporter& importer,
                           const ImportRunSettings& settings, ResultRecorder& recorder, ProgressMeter* progress) {
  ImportRunEnd end;
  Batch batch(importer, recorder, settings.recordOverheadBytes);
  ImportRecord record;
  auto flush = [&] {
    end.stopMessage = batch.Flush();
    if (progress) progress->Update(recorder.Tally().Total(), reader.BytesConsumed());
    if (end.stopMessage) end.reason = ImportRunEnd::Reason::kStopped;
    return !end.stopMessage;
  };
  for (;;) {
    const CsvReadStatus status = reader.Next(record);
    if (status != CsvReadStatus::kRecord) {
      // Records read before a failed read are still done.
      if (status == CsvReadStatus::kInputError) end.reason = ImportRunEnd::Reason::kInputError;
      if (batch.Records() > 0 && !flush()) return end;
      return end;
    }
    batch.Add(record, ConvertRecordToRequest(record.csv, settings.rollback));
    if ((batch.Records() >= settings.batchSize || batch.Bytes() >= settings.batchBytes) && !flush()) return end;
  }
}

}  // namespace vardocket
