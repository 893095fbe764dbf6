// Reading the import file a batch at a time: each record is read, turned
// into a request or a failure and counted against the batch's limits (its
// number of records and its bytes, ImportRunSettings). Used by the run loop,
// on its own thread when the run reads ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "attachment/attachment_request.h"
#include "import/import_run_settings.h"
#include "import/records/import_record_reader.h"

namespace vardocket {

// A record of a batch: its place in the file and, when it was refused
// before reaching the database, why.
struct BatchSlot {
  std::uint64_t number = 0;
  std::uint64_t firstLine = 0;
  bool refused = false;
  std::string failure;
};

// The records of one batch, in file order; `requests` holds those not
// refused, in the same order.
struct ReadBatch {
  std::vector<BatchSlot> slots;
  std::vector<AttachmentRequest> requests;
  // What the records count against the byte limit.
  std::size_t bytes = 0;
  // Of the input, once the batch's last record was read.
  std::uint64_t inputBytesConsumed = 0;
  // Set on the input's last batch (which may hold no record): the end of the
  // input, or a read error.
  std::optional<CsvReadStatus> inputEnd;
  // The reading stopped before the batch was full because the run ended.
  bool cut = false;
};

class BatchReader {
 public:
  // Asked before a record that costs `cost` bytes joins a batch that already
  // costs `batchBytes`; may wait for room. False: the run has ended, read
  // nothing more.
  using RoomFor = std::function<bool(std::size_t batchBytes, std::size_t cost)>;

  // A batch ends at `batchSize` records or before its records would cost
  // more than `batchByteLimit` (a record that costs more goes alone).
  // REQUIRES: `reader` and `settings` outlive the BatchReader.
  BatchReader(ImportRecordReader& reader, const ImportRunSettings& settings, std::size_t batchByteLimit);

  // Reads the next batch into `batch` (emptied first; a batch used before
  // keeps its vectors' room, so a run does not grow new ones every batch):
  // until it is full, the input ends (inputEnd) or `roomFor` answers false
  // (cut).
  void Next(const RoomFor& roomFor, ReadBatch& batch);

  // A record read that did not fit in the batch last given: the first of
  // the next one, or, after a cut, the first record not reached.
  const std::optional<ImportRecord>& Carried() const { return carried; }

 private:
  std::size_t CostOf(const ImportRecord& record) const;
  void Add(ReadBatch& batch, std::size_t cost) const;

  ImportRecordReader& reader;
  const ImportRunSettings& settings;
  std::size_t batchByteLimit;
  // The record being read, kept so that its fields' room serves the next.
  ImportRecord record;
  std::optional<ImportRecord> carried;
};

}  // namespace vardocket
