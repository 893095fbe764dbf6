#include "platform/heap_reuse.h"

namespace vardocket {

// The process heap keeps freed blocks for reuse as it is.
void KeepFreedHeapForReuse() {}

}  // namespace vardocket
