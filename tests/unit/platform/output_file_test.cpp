// Files compared by what they are, and the output file that is put in place
// whole or not at all: what each kind of target gets, and what a failure
// leaves behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/output_file.h"
#include "support/temp_folder.h"

namespace vardocket {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TempFolder;

// Sorted names of a folder's entries, so a leftover temporary file shows up and comparisons do not
// depend on directory order.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LookAtFile, ComparesTheFilesThemselves) {
  TempFolder folder;
  const fs::path file = folder.WriteFile("a.csv", "a");
  const fs::path other = folder.WriteFile("b.csv", "a");
  // The same file reached through ".", "..", a hard link and a symbolic link must compare equal,
  // so the comparison is of files, not of path text. A missing or empty path matches nothing.
  fs::create_hard_link(file, folder.Path() / "hard.csv");
  fs::create_symlink(file, folder.Path() / "link.csv");
  fs::create_directory(folder.Path() / "sub");
  const struct {
    std::string path;
    bool same;
  } cases[] = {
      {file.string(), true},
      {(folder.Path() / "." / "a.csv").string(), true},
      {(folder.Path() / "sub" / ".." / "a.csv").string(), true},
      {(folder.Path() / "hard.csv").string(), true},
      {(folder.Path() / "link.csv").string(), true},
      {other.string(), false},
      {(folder.Path() / "missing.csv").string(), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSameFile(LookAtFile(file.string()), LookAtFile(c.path)), c.same) << c.path;
}

TEST(LookAtFile, TellsRegularFilesFromTheRestWithoutOpeningThem) {
  TempFolder folder;
  ASSERT_EQ(mkfifo((folder.Path() / "fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    bool exists;
    bool regular;
  } cases[] = {
      {folder.WriteFile("a.csv", "a").string(), true, true},
      {folder.Path().string(), true, false},
      {(folder.Path() / "fifo").string(), true, false},
      {"/dev/null", true, false},
      {(folder.Path() / "missing").string(), false, false},
  };
  alarm(60);  // a FIFO opened would wait for a writer
  for (const auto& c : cases) {
    // The folder, the FIFO and /dev/null exist but are not regular; a missing path yields no facts
    // at all.
    const std::optional<FileFacts> facts = LookAtFile(c.path);
    ASSERT_EQ(facts.has_value(), c.exists) << c.path;
    if (facts) {
      EXPECT_EQ(facts->regular, c.regular) << c.path;
    }
  }
  // Cancels the pending alarm so it cannot end a later test.
  alarm(0);
}

TEST(OutputFile, PutsARegularFileInPlaceOnlyAtCommit) {
  TempFolder folder;
  const fs::path target = folder.WriteFile("report.csv", "last run\n");
  // Unusual permissions are set so that the check after Commit shows the new file takes over the
  // target's mode (rw-r-----).
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    OutputFile output(target.string());
    // A regular-file target is written through a temporary file beside it, so IsTemporary is true
    // from the start.
    ASSERT_TRUE(output.IsOpen()) << output.Error();
    EXPECT_TRUE(output.IsTemporary());
    ASSERT_TRUE(output.Write("new "));
    ASSERT_TRUE(output.Write("report\n"));
    // Until Commit, the old file stays, and the new one lies beside it.
    EXPECT_EQ(ReadWholeFile(target), "last run\n");
    EXPECT_EQ(Names(folder.Path()).size(), 2u);
    // After Commit the written file lies at the target path and IsTemporary turns false.
    ASSERT_TRUE(output.Commit()) << output.Error();
    EXPECT_FALSE(output.IsTemporary());
  }
  EXPECT_EQ(ReadWholeFile(target), "new report\n");
  // Only report.csv remains, so a successful commit leaves no temporary file behind.
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"report.csv"});
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(OutputFile, LeavesTheTargetAsItWasWithoutCommit) {
  TempFolder folder;
  const fs::path target = folder.WriteFile("report.csv", "last run\n");
  {
    OutputFile output(target.string());
    ASSERT_TRUE(output.Write("half a report"));
  }
  EXPECT_EQ(ReadWholeFile(target), "last run\n");
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"report.csv"});
  {
    // A target that did not exist is not created at all when there is no Commit.
    OutputFile fresh((folder.Path() / "new.csv").string());
    ASSERT_TRUE(fresh.Write("x"));
  }
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"report.csv"});
}

TEST(OutputFile, ReplacesTheFileALinkLeadsToAndKeepsTheLink) {
  TempFolder folder;
  fs::create_directory(folder.Path() / "elsewhere");
  const fs::path real = folder.WriteFile("elsewhere/real.csv", "old");
  const fs::path link = folder.Path() / "link.csv";
  fs::create_symlink(real, link);
  OutputFile output(link.string());
  ASSERT_TRUE(output.Write("new"));
  // Commit must replace real.csv, not the link: afterwards the link is still a symlink and
  // real.csv holds the new text.
  ASSERT_TRUE(output.Commit()) << output.Error();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(real), "new");
}

TEST(OutputFile, WritesWhatIsNoRegularFileDirectly) {
  // A device target is opened directly, with no temporary file; writes and Commit still report
  // success.
  OutputFile null("/dev/null");
  ASSERT_TRUE(null.IsOpen()) << null.Error();
  EXPECT_FALSE(null.IsTemporary());
  EXPECT_TRUE(null.Write("anything"));
  EXPECT_TRUE(null.Commit());

  // Every write to /dev/full fails for lack of space, and Error returns the system's message for
  // that failure. Once a write has failed, later writes and Commit fail too.
  OutputFile full("/dev/full");
  ASSERT_TRUE(full.IsOpen()) << full.Error();
  EXPECT_FALSE(full.Write("anything"));
  EXPECT_EQ(full.Error(), "No space left on device");
  EXPECT_FALSE(full.Write("more"));
  EXPECT_FALSE(full.Commit());
}

TEST(OutputFile, SaysWhyItCannotOpen) {
  TempFolder folder;
  // The parent folder is missing, so opening fails at construction. IsOpen is false, and every
  // later call fails.
  OutputFile output((folder.Path() / "missing" / "report.csv").string());
  EXPECT_FALSE(output.IsOpen());
  EXPECT_EQ(output.Error(), "No such file or directory");
  EXPECT_FALSE(output.Write("x"));
  EXPECT_FALSE(output.Commit());
}

}  // namespace
}  // namespace vardocket
