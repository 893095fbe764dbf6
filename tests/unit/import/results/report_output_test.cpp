// The report's file is never one the run reads, and its stream fails once
// its file takes no more.
#include "import/results/report_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace vardocket {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TempFolder;

TEST(FindReportConflict, NamesTheFirstProtectedFileTheReportIs) {
  TempFolder folder;
  const fs::path input = folder.WriteFile("in.csv", "1,2,3,a\n");
  const fs::path settings = folder.WriteFile("vardocket.ini", "[General]\n");
  fs::create_symlink(input, folder.Path() / "link.csv");
  const std::vector<ProtectedFile> files = {{"the input file", LookAtImportInput(input.string())},
                                            {"the settings file", LookAtFile(settings.string())},
                                            {"the database file", std::nullopt}};
  const struct {
    std::string report;
    std::optional<std::string> conflict;
  } cases[] = {
      {input.string(), "the input file"},
      {(folder.Path() / "link.csv").string(), "the input file"},
      {settings.string(), "the settings file"},
      {(folder.Path() / "report.csv").string(), std::nullopt},
      {"-", std::nullopt},
      // A device read and written alike loses nothing.
      {"/dev/null", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindReportConflict(c.report, files), c.conflict) << c.report;
  const std::vector<ProtectedFile> nullInput = {{"the input file", LookAtImportInput("/dev/null")}};
  EXPECT_EQ(FindReportConflict("/dev/null", nullInput), std::nullopt);
}

TEST(ReportOutput, FailsItsStreamOnceTheFileTakesNoMore) {
  ReportOutput full("/dev/full");
  ASSERT_TRUE(full.IsOpen());
  full.Stream() << "record,outcome,message\r\n";
  full.Stream().flush();
  EXPECT_FALSE(full.Stream());
  EXPECT_FALSE(full.Finish());
  EXPECT_EQ(full.Error(), "No space left on device");

  TempFolder folder;
  const fs::path target = folder.Path() / "report.csv";
  ReportOutput file(target.string());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_FALSE(file.ToStandardOutput());
  EXPECT_TRUE(file.LeavesTargetUntilFinished());
  const std::string line(1000, 'x');
  for (int i = 0; i < 200; ++i) file.Stream() << line << "\r\n";  // past the buffer
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(file.Finish()) << file.Error();
  EXPECT_EQ(ReadWholeFile(target).size(), 200u * 1002u);
}

}  // namespace
}  // namespace vardocket
