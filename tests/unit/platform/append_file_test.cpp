#include "platform/append_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace vardocket {
namespace {

using testing::ReadWholeFile;
using testing::TempFolder;

TEST(AppendToFile, CreatesTheFileAndAppendsToIt) {
  TempFolder folder;
  const std::string path = (folder.Path() / "audit.log").string();
  EXPECT_TRUE(AppendToFile(path, "first\n"));
  EXPECT_TRUE(AppendToFile(path, "second\n"));
  EXPECT_EQ(ReadWholeFile(path), "first\nsecond\n");
  folder.WriteFile("kept.log", "earlier\n");
  EXPECT_TRUE(AppendToFile((folder.Path() / "kept.log").string(), "later\n"));
  EXPECT_EQ(ReadWholeFile(folder.Path() / "kept.log"), "earlier\nlater\n");
}

// Each case fails at once and leaves errno as it was.
TEST(AppendToFile, FailsWithoutWaitingWhereNoLineCanGo) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "folder");
  const std::string fifo = (folder.Path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"a folder", (folder.Path() / "folder").string()},
      {"in a missing folder", (folder.Path() / "missing" / "audit.log").string()},
      {"a full disk", "/dev/full"},
      {"a FIFO nobody reads", fifo},
      {"no path", ""},
  };
  for (const auto& c : cases) {
    errno = 4711;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(AppendToFile(c.path, "line\n")) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
    EXPECT_EQ(errno, 4711) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
}

// Writers at once, each line in one append: every line comes out whole,
// however long, never cut or mixed with another.
TEST(AppendToFile, WritersAtOnceLeaveWholeLines) {
  TempFolder folder;
  const std::string path = (folder.Path() / "audit.log").string();
  constexpr int kWriters = 32;
  constexpr int kLinesEach = 50;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&, writer] {
      for (int line = 0; line < kLinesEach; ++line) {
        const std::string body(1000 + 97 * writer, static_cast<char>('a' + writer % 26));
        AppendToFile(path, std::to_string(writer) + ":" + body + "\n");
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  const std::string contents = ReadWholeFile(path);
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < contents.size()) {
    const std::size_t end = contents.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the last line is cut";
    const std::string line = contents.substr(start, end - start);
    const std::size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos) << line.substr(0, 40);
    const int writer = std::stoi(line.substr(0, colon));
    EXPECT_EQ(line.substr(colon + 1), std::string(1000 + 97 * writer, static_cast<char>('a' + writer % 26)))
        << "line " << lines << " of writer " << writer << " is not whole";
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(kWriters * kLinesEach));
}

}  // namespace
}  // namespace vardocket
