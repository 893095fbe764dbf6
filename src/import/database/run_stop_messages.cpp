/*
 * Picks the stop text after a lost connection: the stop signal's own text, or else the fixed
 * lost-connection text followed by `error`.
 */
#include "import/database/run_stop_messages.h"

#include "platform/stop_signals.h"

namespace vardocket {

std::string LostConnectionStop(const std::string& error) {
  if (StopSignalArrived()) {
    return "stopped by " + StopSignalName() + " while the lost connection to the database was being opened again; "
           "the records not done are listed as failed. Run the same file again to finish them.\n";
  }
  return kLostStop + error;
}

}  // namespace vardocket
