// The bulk import frees and allocates the same sizes batch after batch (a
// batch's requests, its statement's texts, the driver's copies). Memory
// handed back to the system at the end of one batch is faulted in again by
// the next, at a cost that depends on the heap's layout (bench/RESULTS.md).
// Keeping freed memory for reuse makes the run's speed independent of that
// layout; the peak it holds is the same.
#pragma once

namespace vardocket {

// Call once, before the first batch, for a run on one connection.
void KeepFreedHeapForReuse();

}  // namespace vardocket
