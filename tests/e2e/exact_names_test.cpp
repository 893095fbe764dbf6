// File names and entity codes compare byte for byte on every shipped schema:
// names that differ only in case, accents or a trailing blank are different
// files to the duplicate check, the unique index and the rollback's DELETE.
// The real binary against each database with the table from schema/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/live_databases.h"
#include "support/live_tool_test.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;


// Each differs from the first in one way that a folding collation ignores.
const std::vector<std::string> kLookAlikes = {
    "Muller.pdf",                 // the original
    "M\xC3\xBCller.pdf",          // Müller.pdf: an accent
    "MULLER.PDF",                 // case
    "muller.pdf",                 // case
    "Muller.pdf ",                // a trailing blank
    "M\xC3\x9CLLER.PDF ",         // MÜLLER.PDF and a trailing blank: all at once
    "Mu\xCC\x88ller.pdf",         // Müller.pdf decomposed: same look, other bytes
};

class ExactNamesTest : public LiveToolTest {
 protected:
  std::vector<std::string> StoredFileNames() const {
    std::vector<std::string> names;
    for (const SqlRow& row : database->Query("SELECT FILE_NAME FROM DOCUMENTS_MNG")) names.push_back(row.at(0).value());
    return names;
  }
};

TEST_P(ExactNamesTest, NamesThatDifferOnlyInCaseAccentsOrTrailingBlanksAreStoredApart) {
  for (const std::string& name : kLookAlikes) {
    const ProcessResult result = tool.Run({"1", "323", "5", name});
    EXPECT_EQ(result.exitStatus, 0) << "[" << name << "] " << result.standardOutput;
  }
  EXPECT_THAT(StoredFileNames(), UnorderedElementsAreArray(kLookAlikes));
}

TEST_P(ExactNamesTest, RollbackDeletesOnlyTheExactName) {
  ASSERT_EQ(tool.Run({"1", "323", "5", "Muller.pdf"}).exitStatus, 0);
  for (const std::string& name : kLookAlikes) {
    if (name == "Muller.pdf") continue;
    const ProcessResult result = tool.Run({"1", "323", "5", name, "/rollback"});
    EXPECT_EQ(result.exitStatus, kFailureExitStatus) << "[" << name << "] deleted something: " << result.standardOutput;
  }
  EXPECT_THAT(StoredFileNames(), ElementsAre("Muller.pdf"));

  EXPECT_EQ(tool.Run({"1", "323", "5", "Muller.pdf", "/rollback"}).exitStatus, 0);
  EXPECT_TRUE(StoredFileNames().empty());
}

TEST_P(ExactNamesTest, RollbackComparesTheEntityCodeExactly) {
  // Another document type stores the document number as given.
  ASSERT_EQ(tool.Run({"1", "999", "inv-7", "a.pdf"}).exitStatus, 0);
  for (const std::string docNumber : {"INV-7", "inv-7 "}) {
    EXPECT_EQ(tool.Run({"1", "999", docNumber, "a.pdf", "/rollback"}).exitStatus, kFailureExitStatus) << "[" << docNumber << "]";
  }
  EXPECT_THAT(StoredFileNames(), ElementsAre("a.pdf"));
  EXPECT_EQ(tool.Run({"1", "999", "inv-7", "a.pdf", "/rollback"}).exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Live, ExactNamesTest, ::testing::ValuesIn(LiveTargets()), LiveTargetName);

}  // namespace
}  // namespace vardocket::testing
