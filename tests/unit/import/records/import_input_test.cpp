/*
 * Tests that ImportInput returns a file's exact bytes and knows its size, that a missing path does
 * not open, and that "-" opens standard input, which has no size.
 */
#include "import/records/import_input.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace vardocket {
namespace {

TEST(ImportInput, ReadsAFileAsBytesAndKnowsItsSize) {
  const testing::TempFolder folder;
  // A byte-order mark, CR LF inside quotes and a 0x1A byte followed by more text would each be
  // altered or cut by any translation of the bytes.
  const std::string contents = "\xEF\xBB\xBF" "1,2,3,\"a\r\nb\"\r\n\x1A" "after Ctrl-Z\n";
  const auto path = folder.WriteFile("in.csv", contents);
  ImportInput input(path.string());
  ASSERT_TRUE(input.Opened());
  EXPECT_EQ(input.Size(), contents.size());
  const std::string read((std::istreambuf_iterator<char>(input.Stream())), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, contents);
}

TEST(ImportInput, TellsAMissingFileAndStandardInputHasNoSize) {
  const testing::TempFolder folder;
  EXPECT_FALSE(ImportInput((folder.Path() / "missing.csv").string()).Opened());
  EXPECT_FALSE(ImportInput(folder.Path().string()).Size());
  const ImportInput standardInput("-");
  EXPECT_TRUE(standardInput.Opened());
  EXPECT_FALSE(standardInput.Size());
}

}  // namespace
}  // namespace vardocket
