#include "platform/process_identity.h"

#include <unistd.h>

namespace vardocket {

unsigned long CurrentProcessNumber() { return static_cast<unsigned long>(getpid()); }

}  // namespace vardocket
