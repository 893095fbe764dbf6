#include "support/virtual_display.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace vardocket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FindOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return program;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int firstNumber, int lastNumber) {
  for (int candidate = firstNumber; candidate < lastNumber && pid.empty(); ++candidate) {
    if (!DisplayFree(candidate)) continue;
    const ProcessResult started = RunProcess(
        {"/bin/sh", "-c",
         "Xvfb :" + std::to_string(candidate) + " -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 & echo $!"});
    pid = started.standardOutput.substr(0, started.standardOutput.find('\n'));
    number = candidate;
    if (WaitUntilReady()) return;
    Stop();
  }
}

VirtualDisplay::~VirtualDisplay() { Stop(); }

ProcessResult VirtualDisplay::Client(std::vector<std::string> argv) const {
  argv[0] = FindOnPath(argv[0]);
  ProcessOptions options;
  options.environment["DISPLAY"] = Name();
  return RunProcess(argv, options);
}

std::vector<std::string> VirtualDisplay::Windows(const std::string& title) const {
  std::stringstream ids(Client({"xdotool", "search", "--name", "^" + title + "$"}).standardOutput);
  std::vector<std::string> windows;
  for (std::string id; std::getline(ids, id);) {
    if (!id.empty()) windows.push_back(id);
  }
  return windows;
}

bool VirtualDisplay::DisplayFree(int number) {
  const std::string n = std::to_string(number);
  return !fs::exists("/tmp/.X" + n + "-lock") && !fs::exists("/tmp/.X11-unix/X" + n);
}

bool VirtualDisplay::WaitUntilReady() const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (Client({"xdotool", "getdisplaygeometry"}).exitStatus == 0) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

void VirtualDisplay::Stop() {
  if (pid.empty()) return;
  RunProcess({"/bin/kill", pid});
  // Xvfb removes its lock when it ends; the next test may want the number.
  for (int attempt = 0; attempt < 100 && !DisplayFree(number); ++attempt) std::this_thread::sleep_for(50ms);
  pid.clear();
}

}  // namespace vardocket::testing
