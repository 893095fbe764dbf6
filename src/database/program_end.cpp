#include "database/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "database/odbc/bounded_call_runner.h"

namespace vardocket {

int EndProgram(int status) {
  if (!odbc::BoundedCallRunner::ThreadsLeftRunning()) return status;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vardocket
