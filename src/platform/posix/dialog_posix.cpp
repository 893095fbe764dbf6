#include "platform/dialog.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace vardocket {
namespace {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// The full path of `program` on PATH, or an empty text.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + program;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

// The argument vector for each dialog program we know, text as one argument
// and never read as markup or options.
std::vector<std::string> DialogArguments(const std::string& program, const std::string& caption,
                                         const std::string& text) {
  if (program == "zenity") return {"zenity", "--info", "--no-markup", "--title", caption, "--text", text};
  if (program == "kdialog") return {"kdialog", "--title", caption, "--msgbox", text};
  return {"xmessage", "-title", caption, "-buttons", "OK:0", "-default", "OK", "-center", "--", text};
}

// Runs the program and waits for it. True when it showed the box and the
// person closed it (exit status 0 or 1); false when it could not run.
bool RunDialog(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) == -1) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

}  // namespace

bool ShowDialog(const std::string& caption, const std::string& text) {
  if (!HasDisplay()) return false;
  for (const char* program : {"zenity", "kdialog", "xmessage"}) {
    const std::string path = FindOnPath(program);
    if (path.empty()) continue;
    return RunDialog(path, DialogArguments(program, caption, text));
  }
  return false;
}

}  // namespace vardocket
