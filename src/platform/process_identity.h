// The number by which the system knows the running process, as its process
// lists and logs show it.
#pragma once

namespace vardocket {

unsigned long CurrentProcessNumber();

}  // namespace vardocket
