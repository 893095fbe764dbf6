// What the profile reader does with whatever lies at the settings path: only a
// regular file within the size limit is read; anything else is a missing file,
// and no kind of file makes the reader block, grow without end or throw.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/profile_reader.h"
#include "support/temp_folder.h"

namespace vardocket {
namespace {

using testing::TempFolder;

constexpr char kSettings[] = "[General]\nKey=found\nNumber=7\n";

// Exactly `size` bytes: the settings first, then comment lines.
std::string SettingsOfSize(std::size_t size) {
  std::string contents = kSettings;
  while (contents.size() < size) contents += std::string(std::min<std::size_t>(size - contents.size(), 80), ';') + "\n";
  contents.resize(size);
  contents.back() = '\n';
  return contents;
}

void WriteAt(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

struct PathCase {
  const char* name;
  // Makes the thing at `path` (inside a fresh folder).
  std::function<void(const std::filesystem::path& path, const TempFolder& folder)> make;
  bool read;  // true: the file's values are found; false: as a missing file
};

TEST(ProfilePathKinds, OnlyARegularFileWithinTheLimitIsRead) {
  namespace fs = std::filesystem;
  const PathCase cases[] = {
      {"regular file", [](const fs::path& path, const TempFolder&) { WriteAt(path, kSettings); }, true},
      {"link to a regular file",
       [](const fs::path& path, const TempFolder& folder) {
         fs::create_symlink(folder.WriteFile("real.ini", kSettings), path);
       },
       true},
      {"file of exactly the limit",
       [](const fs::path& path, const TempFolder&) { WriteAt(path, SettingsOfSize(kMaxProfileFileSize)); },
       true},
      {"file one byte over the limit",
       [](const fs::path& path, const TempFolder&) {
         WriteAt(path, SettingsOfSize(kMaxProfileFileSize + 1));
       },
       false},
      {"folder", [](const fs::path& path, const TempFolder&) { fs::create_directory(path); }, false},
      {"folder holding files",
       [](const fs::path& path, const TempFolder&) {
         fs::create_directory(path);
         WriteAt(path / "x", kSettings);
       },
       false},
      // Opening a FIFO without a writer blocks; reading one with a writer
      // that never stops would never end.
      {"FIFO", [](const fs::path& path, const TempFolder&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
      {"link to /dev/zero", [](const fs::path& path, const TempFolder&) { fs::create_symlink("/dev/zero", path); },
       false},
      {"link to /dev/null", [](const fs::path& path, const TempFolder&) { fs::create_symlink("/dev/null", path); },
       false},
      {"dangling link", [](const fs::path& path, const TempFolder&) { fs::create_symlink("nowhere.ini", path); },
       false},
      {"nothing", [](const fs::path&, const TempFolder&) {}, false},
  };
  // A reader that blocks ends the test binary here instead of hanging it.
  alarm(60);
  for (const PathCase& c : cases) {
    TempFolder folder;
    const fs::path path = folder.Path() / "vardocket.ini";
    c.make(path, folder);
    EXPECT_EQ(ReadProfileString("General", "Key", "default", path.string()), c.read ? "found" : "default") << c.name;
    EXPECT_EQ(ReadProfileInt("General", "Number", 3, path.string()), c.read ? 7u : 3u) << c.name;
    EXPECT_EQ(IsReadableProfileFile(path.string()), c.read) << c.name;
  }
  alarm(0);
}

// A FIFO at the settings path belongs to whoever writes into it: the reader
// neither opens it nor takes its bytes, which are still there afterwards.
TEST(ProfileFifoTest, AFifoWithAWriterKeepsItsBytes) {
  TempFolder folder;
  const std::filesystem::path path = folder.Path() / "vardocket.ini";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Both ends held here, non-blocking, so the test never waits.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string written = kSettings;
  ASSERT_EQ(write(writer, written.data(), written.size()), static_cast<ssize_t>(written.size()));
  EXPECT_EQ(ReadProfileString("General", "Key", "default", path.string()), "default");
  EXPECT_EQ(ReadProfileInt("General", "Number", 3, path.string()), 3u);
  char buffer[256] = {};
  const ssize_t left = read(reader, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, left > 0 ? static_cast<std::size_t>(left) : 0), written);
  close(writer);
  close(reader);
}

}  // namespace
}  // namespace vardocket
