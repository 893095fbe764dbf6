// Blocks the calling thread; used for the pause after each console message.
#pragma once

namespace vardocket {

void SleepMilliseconds(unsigned milliseconds);

}  // namespace vardocket
