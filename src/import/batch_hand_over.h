// Batches passed from the thread that reads them to the run loop that sends
// them, one at a time, with the bytes of the records held kept under one
// bound: those of the batch at the database, of a batch waiting to go and of
// the batch being read, together. A record that alone passes the bound is
// read only once nothing else is held.
#pragma once

#include <cstddef>
#include <optional>

#include "import/batch_reading.h"
#include "platform/mutex.h"

namespace vardocket {

class BatchHandOver {
 public:
  explicit BatchHandOver(std::size_t heldByteLimit) : heldByteLimit(heldByteLimit) {}

  // The reading side. Each waits; false once the run has ended.
  // Until `cost` more bytes fit beside the `readingBytes` of the batch being
  // read and those held on the sending side.
  bool WaitForRoom(std::size_t readingBytes, std::size_t cost);
  // Until no batch waits, then hands `batch` over (moved from only on true).
  bool Put(ReadBatch& batch);
  // Gives the batch last sent, emptied, to be read into again (its vectors
  // keep their room), when there is one.
  std::optional<ReadBatch> TakeSpare();
  // Nothing more comes from the reading side (after its last batch, a cut
  // or a failure).
  void ReaderFinished();

  // The sending side. Waits for the next batch; none once the reading side
  // has finished without one. Its bytes stay held until Sent.
  std::optional<ReadBatch> Take();
  // Lets go of a batch taken, its records sent and told.
  void Sent(ReadBatch&& batch);
  // The run ends: the reading side stops at its next wait.
  void End();
  // After End and the reading side's finish: a batch handed over and never
  // taken.
  std::optional<ReadBatch> TakeLeftOver();

 private:
  const std::size_t heldByteLimit;
  Mutex mutex;
  ConditionVariable changed;
  std::optional<ReadBatch> waiting GUARDED_BY(mutex);
  std::optional<ReadBatch> spare GUARDED_BY(mutex);
  // Of the batch waiting and the one at the database.
  std::size_t sendingSideBytes GUARDED_BY(mutex) = 0;
  bool readerFinished GUARDED_BY(mutex) = false;
  bool ended GUARDED_BY(mutex) = false;
};

}  // namespace vardocket
