#include "platform/heap_reuse.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vardocket {

void KeepFreedHeapForReuse() {
#if defined(__GLIBC__)
  // A batch's texts (a few hundred kilobytes each) come from the heap
  // rather than from mappings of their own, which freeing would unmap; and
  // the heap keeps up to a few megabytes of free memory at its top instead
  // of handing them back after every batch. A longer block (a record of a
  // megabyte) still has a mapping of its own, so that with several
  // connections each one's heap does not keep its largest batch.
  constexpr int kLargestHeapBlock = 1024 * 1024;
  constexpr int kKeptFreeTop = 4 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeTop);
#endif
}

}  // namespace vardocket
