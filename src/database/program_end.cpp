#include "database/program_end.h"

#include <cstdio>
#include <cstdlib>

#include "database/odbc/bounded_call_runner.h"

namespace vardocket {

int EndProgram(int status) {
  if (!odbc::BoundedCallRunner::ThreadsLeftRunning()) return status;
  // The standard streams of C++ write through those of C (neither program
  // unties them), so flushing C's flushes everything either program wrote.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vardocket
