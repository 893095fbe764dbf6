// Finding the tool's own executable when the system's link to it cannot be
// read (no /proc): the invocation name is resolved as the shell that started
// the tool resolved it, never taken as a file in the working directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/executable_path_lookup.h"
#include "support/temp_folder.h"

namespace vardocket {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr char kNoSelfLink[] = "/nonexistent/proc/self/exe";

void WriteProgram(const fs::path& path, bool executable = true) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// Runs in `folder` as the working directory and goes back afterwards.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& folder) : previous(fs::current_path()) { fs::current_path(folder); }
  ~WorkingDirectory() { fs::current_path(previous); }

 private:
  fs::path previous;
};

class ExecutablePathLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree every case searches:
    //   first/vardocket      not executable (a shell skips it)
    //   folder/vardocket/    a folder (skipped too)
    //   real/vardocket       the program
    //   links/vardocket  ->  real/vardocket
    //   work/vardocket.ini   the working directory's file that must not be read
    root = fs::canonical(folder.Path());
    WriteProgram(root / "first" / "vardocket", false);
    fs::create_directories(root / "folder" / "vardocket");
    WriteProgram(root / "real" / "vardocket");
    fs::create_directories(root / "links");
    fs::create_symlink(root / "real" / "vardocket", root / "links" / "vardocket");
    fs::create_directories(root / "work");
    std::ofstream(root / "work" / "vardocket.ini") << "[General]\n";
  }

  std::string Dir(const char* name) const { return (root / name).string(); }

  TempFolder folder;
  fs::path root;
};

TEST_F(ExecutablePathLookup, BareNameIsFoundOnTheSearchPathLikeAShellFindsIt) {
  const std::string real = (root / "real" / "vardocket").string();
  struct Case {
    std::string searchPath;
    std::string expected;
  };
  const Case cases[] = {
      {Dir("real"), real},
      {Dir("first") + ":" + Dir("folder") + ":" + Dir("real"), real},
      {Dir("links"), real},                      // the link is resolved
      {Dir("real") + "/", real},                 // a trailing slash
      {"/nonexistent:" + Dir("links"), real},
      {Dir("first") + ":" + Dir("folder"), ""},  // nothing runnable: no guess
      {"", ""},                                  // only the working directory, which has none
      {Dir("work"), ""},
  };
  const WorkingDirectory inWork(root / "work");
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveInvocationName("vardocket", c.searchPath.c_str()), c.expected) << "PATH=" << c.searchPath;
    EXPECT_EQ(FindExecutablePath(kNoSelfLink, "vardocket", c.searchPath.c_str()), c.expected) << "PATH=" << c.searchPath;
  }
}

TEST_F(ExecutablePathLookup, EmptySearchPathEntryIsTheWorkingDirectory) {
  const WorkingDirectory inReal(root / "real");
  const std::string real = (root / "real" / "vardocket").string();
  for (const std::string searchPath : {":/nonexistent", "/nonexistent:", "/nonexistent::/x"}) {
    EXPECT_EQ(ResolveInvocationName("vardocket", searchPath.c_str()), real) << "PATH=" << searchPath;
  }
}

TEST_F(ExecutablePathLookup, NameWithASlashIsAPathFromTheWorkingDirectory) {
  const WorkingDirectory inWork(root / "work");
  const std::string real = (root / "real" / "vardocket").string();
  EXPECT_EQ(ResolveInvocationName("../real/vardocket", "/nonexistent"), real);
  EXPECT_EQ(ResolveInvocationName("../links/vardocket", "/nonexistent"), real);
  EXPECT_EQ(ResolveInvocationName(real, "/nonexistent"), real);
  EXPECT_EQ(ResolveInvocationName("./vardocket", Dir("real").c_str()), "");
  EXPECT_EQ(ResolveInvocationName("", Dir("real").c_str()), "");
}

TEST_F(ExecutablePathLookup, ReadableSelfLinkWinsOverTheInvocationName) {
  const fs::path self = root / "self-exe";
  fs::create_symlink("/opt/elsewhere/vardocket", self);
  EXPECT_EQ(FindExecutablePath(self.string(), "vardocket", Dir("real").c_str()), "/opt/elsewhere/vardocket");
  // A link target longer than the first buffer comes back whole.
  const std::string longTarget = "/" + std::string(300, 'd') + "/vardocket";
  fs::create_symlink(longTarget, root / "long-self-exe");
  EXPECT_EQ(FindExecutablePath((root / "long-self-exe").string(), "x", nullptr), longTarget);
}

}  // namespace
}  // namespace vardocket
