#include "import/batch_hand_over.h"

#include <utility>

namespace vardocket {

bool BatchHandOver::WaitForRoom(std::size_t readingBytes, std::size_t cost) {
  MutexLock lock(mutex);
  while (!ended && sendingSideBytes > 0 && sendingSideBytes + readingBytes + cost > heldByteLimit) {
    changed.Wait(mutex);
  }
  return !ended;
}

bool BatchHandOver::Put(ReadBatch& batch) {
  MutexLock lock(mutex);
  while (!ended && waiting) changed.Wait(mutex);
  if (ended) return false;
  sendingSideBytes += batch.bytes;
  waiting = std::move(batch);
  changed.NotifyAll();
  return true;
}

void BatchHandOver::ReaderFinished() {
  MutexLock lock(mutex);
  readerFinished = true;
  changed.NotifyAll();
}

std::optional<ReadBatch> BatchHandOver::Take() {
  MutexLock lock(mutex);
  while (!waiting && !readerFinished) changed.Wait(mutex);
  std::optional<ReadBatch> batch = std::exchange(waiting, std::nullopt);
  changed.NotifyAll();
  return batch;
}

std::optional<ReadBatch> BatchHandOver::TakeSpare() {
  MutexLock lock(mutex);
  return std::exchange(spare, std::nullopt);
}

void BatchHandOver::Sent(ReadBatch&& batch) {
  MutexLock lock(mutex);
  sendingSideBytes -= batch.bytes;
  spare = std::move(batch);
  changed.NotifyAll();
}

void BatchHandOver::End() {
  MutexLock lock(mutex);
  ended = true;
  changed.NotifyAll();
}

std::optional<ReadBatch> BatchHandOver::TakeLeftOver() {
  MutexLock lock(mutex);
  return std::exchange(waiting, std::nullopt);
}

}  // namespace vardocket
