#include "settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/settings_path.h"
#include "support/temp_folder.h"

namespace vardocket {
namespace {

using testing::TempFolder;

TEST(GetSettingsPath, ReplacesOnlyTheFileNamesLastExtension) {
  const std::string longFolder = "/" + std::string(300, 'd');
  const struct {
    std::string executable;
    std::string expected;
  } cases[] = {
      {"/opt/tools/prog.exe", "/opt/tools/prog.ini"},
      {"/opt/tools/prog.old.exe", "/opt/tools/prog.old.ini"},
      {"/my.tools/prog", "/my.tools/prog.ini"},
      {"/opt/vardocket/bin/vardocket", "/opt/vardocket/bin/vardocket.ini"},
      {"/opt/tools/prog.", "/opt/tools/prog.ini"},
      {"prog.exe", "prog.ini"},
      {"prog", "prog.ini"},
      {longFolder + "/prog.exe", longFolder + "/prog.ini"},
  };
  for (const auto& c : cases) {
    RecordExecutablePath(c.executable);
    EXPECT_EQ(GetSettingsPath(), c.expected) << "executable: " << c.executable;
  }
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { RecordExecutablePath((folder.Path() / "prog.exe").string()); }
  void WriteSettings(const std::string& contents) { folder.WriteFile("prog.ini", contents); }

  TempFolder folder;
};

TEST_F(SettingsFileTest, ReadsTheFileBesideTheExecutable) {
  WriteSettings("[General]\nConnectionString=DSN=erp;UID=u\nDetailedLog=5\n");
  EXPECT_EQ(ReadSettingString("General", "ConnectionString", ""), "DSN=erp;UID=u");
  EXPECT_EQ(ReadSettingInt("General", "DetailedLog", 0), 5u);
}

TEST_F(SettingsFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(ReadSettingString("General", "MsgBoxOnError", "0"), "0");
  EXPECT_EQ(ReadSettingInt("General", "DetailedLog", 0), 0u);
  EXPECT_EQ(ReadSettingInt("General", "DetailedLog", -1), 0xFFFFFFFFu);

  WriteSettings("[Other]\nMsgBoxOnError=1\nDetailedLog=1\n");
  EXPECT_EQ(ReadSettingString("General", "MsgBoxOnError", "0"), "0");
  EXPECT_EQ(ReadSettingInt("General", "DetailedLog", 0), 0u);

  WriteSettings("[General]\nConnectionString=x\n");
  EXPECT_EQ(ReadSettingString("General", "MsgBoxOnError", "0"), "0");
  EXPECT_EQ(ReadSettingInt("General", "DetailedLog", 7), 7u);
}

TEST_F(SettingsFileTest, PresentEmptyValueIsEmptyTextNotTheDefault) {
  WriteSettings("[General]\nMsgBoxOnError=\nDetailedLog=\n");
  EXPECT_EQ(ReadSettingString("General", "MsgBoxOnError", "0"), "");
  EXPECT_EQ(ReadSettingInt("General", "DetailedLog", 3), 3u);
}

// Nothing is cached: an edit between two reads of one run takes effect at
// the second read, and a removed file brings the defaults back.
TEST_F(SettingsFileTest, EveryReadSeesTheFileAsItIsNow) {
  WriteSettings("[General]\nMsgBoxOnError=0\nDetailedLog=0\n");
  EXPECT_EQ(ReadSettingString("General", "MsgBoxOnError", "0"), "0");
  EXPECT_EQ(ReadSettingInt("General", "DetailedLog", 0), 0u);

  WriteSettings("[General]\nMsgBoxOnError=1\nDetailedLog=1\n");
  EXPECT_EQ(ReadSettingString("General", "MsgBoxOnError", "0"), "1");
  EXPECT_EQ(ReadSettingInt("General", "DetailedLog", 0), 1u);

  std::filesystem::remove(folder.Path() / "prog.ini");
  EXPECT_EQ(ReadSettingString("General", "MsgBoxOnError", "0"), "0");
  EXPECT_EQ(ReadSettingInt("General", "DetailedLog", 0), 0u);
}

TEST_F(SettingsFileTest, LongValuesAreCutTo4095Characters) {
  const std::string value(5000, 'v');
  WriteSettings("[General]\nConnectionString=" + value + "\n");
  EXPECT_EQ(ReadSettingString("General", "ConnectionString", ""), value.substr(0, 4095));
}

}  // namespace
}  // namespace vardocket
