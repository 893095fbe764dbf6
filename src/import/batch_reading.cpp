/*
 * Fills a ReadBatch from the record reader, pricing each record and stopping at the record count,
 * at the byte limit, at the end of input, or when the caller's room check says no. A record read
 * but not taken is kept in `carried`, and the next call takes it first, so no record is lost
 * between batches.
 */
#include "import/batch_reading.h"

#include <utility>

#include "import/records/record_request.h"

namespace vardocket {

BatchReader::BatchReader(ImportRecordReader& reader, const ImportRunSettings& settings, std::size_t batchByteLimit)
    : reader(reader), settings(settings), batchByteLimit(batchByteLimit) {}

std::size_t BatchReader::CostOf(const ImportRecord& read) const {
  std::size_t fieldBytes = 0;
  for (const std::string& field : read.csv.fields) fieldBytes += field.size();
  // With overhead 64, two copies and fields "ab" and "cde", the cost is 64 + 2 * 5 = 74.
  return settings.recordOverheadBytes + settings.fieldByteCopies * fieldBytes;
}

void BatchReader::Add(ReadBatch& batch, std::size_t cost) const {
  RecordConversion conversion = ConvertRecordToRequest(record.csv, settings.rollback);
  batch.slots.push_back({record.number, record.csv.firstLine, !conversion.converted, std::move(conversion.failure)});
  if (conversion.converted) batch.requests.push_back(std::move(conversion.request));
  batch.bytes += cost;
}

void BatchReader::Next(const RoomFor& roomFor, ReadBatch& batch) {
  batch.slots.clear();
  batch.requests.clear();
  batch.bytes = 0;
  batch.inputEnd.reset();
  batch.cut = false;
  for (;;) {
    if (carried) {
      // The swap hands the member its buffers back, so their room is reused for later records.
      std::swap(record, *carried);
      carried.reset();
    } else if (const CsvReadStatus status = reader.Next(record); status != CsvReadStatus::kRecord) {
      batch.inputEnd = status;
      break;
    }
    const std::size_t cost = CostOf(record);
    // Because of the empty check, a record that costs more than the limit goes into a batch alone.
    if (!batch.slots.empty() && batch.bytes + cost > batchByteLimit) {
      carried = std::move(record);
      break;
    }
    if (!roomFor(batch.bytes, cost)) {
      carried = std::move(record);
      batch.cut = true;
      break;
    }
    Add(batch, cost);
    if (batch.slots.size() >= settings.batchSize || batch.bytes >= batchByteLimit) break;
  }
  batch.inputBytesConsumed = reader.BytesConsumed();
}

}  // namespace vardocket
