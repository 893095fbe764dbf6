#include "import/records/import_record_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vardocket {
namespace {

TEST(ImportRecordReader, SkipsAHeaderAndNumbersTheDataRecords) {
  const struct {
    std::string text;
    bool header;
    std::vector<std::string> firstFields;  // first field of each data record
  } cases[] = {
      {"FirmCode,DocType,DocNumber,FileName\n1,2,3,a\n2,2,3,b\n", true, {"1", "2"}},
      {"\xEF\xBB\xBF" "firm,type\n1,2\n", true, {"1"}},
      {"\"FirmCode\",x\n1,2\n", true, {"1"}},
      {",no first field\n1,2\n", true, {"1"}},
      {"1,2,3,a\n2,2,3,b\n", false, {"1", "2"}},
      {" -7,2\n", false, {" -7"}},
      // The decimal conversion reads 12 here: a damaged data record, reported
      // as such, never skipped as a header.
      {"12abc,2\n1,2\n", false, {"12abc", "1"}},
      // Only the first record can be a header.
      {"1,2\nFirmCode,x\n", false, {"1", "FirmCode"}},
      {"\n\nFirmCode\n\n1,2\n", true, {"1"}},
      // A damaged first record is reported, never taken for a header.
      {"Firm\"Code,x\n1,2\n", false, {"Firm\"Code", "1"}},
      {"FirmCode\n", true, {}},
  };
  for (const auto& c : cases) {
    std::istringstream input(c.text);
    ImportRecordReader reader(input);
    std::vector<std::string> firstFields;
    ImportRecord record;
    while (reader.Next(record) == CsvReadStatus::kRecord) {
      firstFields.push_back(record.csv.fields.front());
      EXPECT_EQ(record.number, firstFields.size()) << c.text;
    }
    EXPECT_EQ(reader.SkippedHeader(), c.header) << c.text;
    EXPECT_EQ(firstFields, c.firstFields) << c.text;
  }
}

// What was taken for a header is kept, to be named to the user: a second
// byte-order mark before the first number makes a record look like one.
TEST(ImportRecordReader, KeepsTheRecordTakenForAHeader) {
  std::istringstream input("\xEF\xBB\xBF\xEF\xBB\xBF" "1,323,5,a.pdf\n1,323,6,b.pdf\n");
  ImportRecordReader reader(input);
  ImportRecord record;
  ASSERT_EQ(reader.Next(record), CsvReadStatus::kRecord);
  EXPECT_TRUE(reader.SkippedHeader());
  EXPECT_EQ(reader.HeaderLine(), 1u);
  EXPECT_EQ(reader.HeaderText(), "\xEF\xBB\xBF" "1,323,5,a.pdf");
  EXPECT_EQ(record.csv.fields.at(3), "b.pdf");
}

TEST(ImportRecordReader, KeepsThePhysicalLineOfEachRecord) {
  std::istringstream input("FirmCode,x\n1,\"a\r\nb\"\n2,c\n");
  ImportRecordReader reader(input);
  ImportRecord record;
  ASSERT_EQ(reader.Next(record), CsvReadStatus::kRecord);
  EXPECT_EQ(record.number, 1u);
  EXPECT_EQ(record.csv.firstLine, 2u);
  ASSERT_EQ(reader.Next(record), CsvReadStatus::kRecord);
  EXPECT_EQ(record.number, 2u);
  EXPECT_EQ(record.csv.firstLine, 4u);
  EXPECT_EQ(reader.Next(record), CsvReadStatus::kEndOfInput);
}

}  // namespace
}  // namespace vardocket
