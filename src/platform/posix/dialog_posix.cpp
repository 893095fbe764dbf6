#include "platform/dialog.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/program_search.h"

extern char** environ;

namespace vardocket {
namespace {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// The argument vector for each dialog program we know, text as one argument
// and never read as markup or options.
std::vector<std::string> DialogArguments(const std::string& program, const std::string& caption,
                                         const std::string& text) {
  if (program == "zenity") return {"zenity", "--info", "--no-markup", "--title", caption, "--text", text};
  if (program == "kdialog") return {"kdialog", "--title", caption, "--msgbox", text};
  // xmessage knows no "--": it would show it as part of the message.
  return {"xmessage", "-title", caption, "-buttons", "OK:0", "-default", "OK", "-center", text};
}

// The inherited environment, with zenity told to report a box closed by
// Escape or by its window's close button like one closed with OK. A display
// it cannot open makes it exit with 1, and that must stay apart from a box
// that a person has seen, or the message would be lost.
std::vector<std::string> DialogEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    if (variable.rfind("ZENITY_OK=", 0) == 0 || variable.rfind("ZENITY_ESC=", 0) == 0) continue;
    environment.push_back(variable);
  }
  environment.push_back("ZENITY_OK=0");
  environment.push_back("ZENITY_ESC=0");
  return environment;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs the program and waits for it. True when it showed the box and the
// person closed it (exit status 0); false when it could not run or could not
// show the box (no display it can open, a crash).
bool RunDialog(const std::string& path, std::vector<std::string> arguments) {
  std::vector<std::string> environment = DialogEnvironment();
  std::vector<char*> argv = PointersTo(arguments);
  std::vector<char*> envp = PointersTo(environment);
  // The tool ignores SIGPIPE (see PrepareStandardStreams); the dialog program
  // gets the default action back, as it would from any other caller.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  sigset_t defaultSignals;
  sigemptyset(&defaultSignals);
  sigaddset(&defaultSignals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) == -1) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool ShowDialog(const std::string& caption, const std::string& text) {
  if (!HasDisplay()) return false;
  for (const char* program : {"zenity", "kdialog", "xmessage"}) {
    const std::string path = FindProgramOnPath(program, std::getenv("PATH"));
    if (path.empty()) continue;
    return RunDialog(path, DialogArguments(program, caption, text));
  }
  return false;
}

}  // namespace vardocket
