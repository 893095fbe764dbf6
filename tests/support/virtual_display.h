// An Xvfb server on a display number nobody uses, stopped when the object
// goes: lets tests show real desktop dialogs and look at their windows.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"

namespace vardocket::testing {

class VirtualDisplay {
 public:
  // Takes the first free display number in [firstNumber, lastNumber); test
  // programs that may run at the same time use ranges of their own.
  VirtualDisplay(int firstNumber, int lastNumber);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool Running() const { return !pid.empty(); }
  std::string Name() const { return ":" + std::to_string(number); }

  // Runs an X client program against this display; a bare program name is
  // looked up on PATH.
  ProcessResult Client(std::vector<std::string> argv) const;
  // The ids of the windows titled exactly `title`.
  std::vector<std::string> Windows(const std::string& title) const;

  static bool DisplayFree(int number);

 private:
  bool WaitUntilReady() const;
  void Stop();

  std::string pid;
  int number = 0;
};

}  // namespace vardocket::testing
