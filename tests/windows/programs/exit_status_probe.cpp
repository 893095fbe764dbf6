// Runs on Windows (or under Wine): starts the command line it is given as a
// Windows process and prints the exit code that a Windows parent sees, as an
// unsigned number ("exit code 4294967295"), then exits with 0. A Linux parent
// of Wine only ever sees the low eight bits of it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

int main() {
  // Its line must not differ from the tool's output in its line end.
  _setmode(_fileno(stdout), _O_BINARY);
  // The probe's own command line, less its first word, is the child's.
  std::string commandLine = GetCommandLineA();
  std::size_t start = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    start = commandLine.find('"', 1);
    start = start == std::string::npos ? commandLine.size() : start + 1;
  } else {
    start = commandLine.find(' ');
    if (start == std::string::npos) start = commandLine.size();
  }
  while (start < commandLine.size() && commandLine[start] == ' ') ++start;
  std::string child = commandLine.substr(start);
  if (child.empty()) {
    std::fprintf(stderr, "usage: exit_status_probe.exe PROGRAM [ARGUMENTS]\n");
    return 2;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, child.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", child.c_str(), GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::fflush(stdout);
  std::printf("exit code %lu\n", static_cast<unsigned long>(code));
  return 0;
}
