/*
 * Tests that CsvRecordReader splits a byte stream into records and fields as RFC 4180 describes,
 * and that it keeps each record's first physical line and any problem with the line where it
 * arose. ReadAll calls Next until it stops, then checks that it stopped at end of input with every
 * byte consumed. The table tests repeat each input over several chunk sizes, so chunk boundaries
 * fall at every offset. Further tests cover the record length limit, which counts field bytes plus
 * one per separator, and a stream whose reads throw, which Next reports as kInputError.
 */
#include "import/records/csv_record_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace vardocket {
namespace {

// One record the reader should yield: its fields, the line it starts on, and its problem with that
// problem's line; a record without a problem keeps kNone and problemLine 0.
struct ExpectedRecord {
  std::vector<std::string> fields;
  std::uint64_t firstLine;
  CsvRecordProblem problem = CsvRecordProblem::kNone;
  std::uint64_t problemLine = 0;
};

// Returns every record Next yielded for text read in chunks of chunkBytes under the given limit,
// and fails the test unless reading ended at end of input with all bytes consumed.
std::vector<CsvRecord> ReadAll(const std::string& text, std::size_t chunkBytes,
                               std::size_t maxRecordBytes = CsvReaderLimits{}.maxRecordBytes) {
  std::istringstream input(text);
  CsvRecordReader reader(input, {chunkBytes, maxRecordBytes});
  std::vector<CsvRecord> records;
  CsvRecord record;
  CsvReadStatus status;
  while ((status = reader.Next(record)) == CsvReadStatus::kRecord) records.push_back(record);
  EXPECT_EQ(status, CsvReadStatus::kEndOfInput);
  // The count includes a skipped byte-order mark and the final line end, so nothing may be left
  // unread after the last record.
  EXPECT_EQ(reader.BytesConsumed(), text.size());
  return records;
}

// Chunks of 3 bytes put a chunk boundary at every place in the small inputs
// below, inside quotes, between CR and LF, inside the byte-order mark.
constexpr std::size_t kChunkSizes[] = {3, 4, 7, 64 * 1024};

TEST(CsvRecordReader, ReadsRecordsAsRfc4180DescribesThem) {
  const struct {
    const char* name;
    std::string text;
    std::vector<ExpectedRecord> expected;
  } cases[] = {
      {"plain, LF", "1,2,a,b\n3,4,c,d\n", {{{"1", "2", "a", "b"}, 1}, {{"3", "4", "c", "d"}, 2}}},
      {"CR LF", "1,2\r\n3,4\r\n", {{{"1", "2"}, 1}, {{"3", "4"}, 2}}},
      {"lone CR ends a line", "1,2\r3,4", {{{"1", "2"}, 1}, {{"3", "4"}, 2}}},
      {"no final line end", "1,2\n3,4", {{{"1", "2"}, 1}, {{"3", "4"}, 2}}},
      {"empty fields", ",,\n1,,\n", {{{"", "", ""}, 1}, {{"1", "", ""}, 2}}},
      {"quoted comma", "\"a,b\",c\n", {{{"a,b", "c"}, 1}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{{"say \"hi\"", "\""}, 1}}},
      {"empty quoted field", "\"\",x\n", {{{"", "x"}, 1}}},
      {"CR LF inside quotes kept", "\"a\r\nb\",c\r\nd\r\n", {{{"a\r\nb", "c"}, 1}, {{"d"}, 3}}},
      {"LF and lone CR inside quotes kept", "\"a\nb\rc\",d\ne\n", {{{"a\nb\rc", "d"}, 1}, {{"e"}, 4}}},
      {"backslashes and multibyte kept", "\"C:\\\\x\\\\\",\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x84\"\n",
       {{{"C:\\\\x\\\\", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x84"}, 1}}},
      {"byte-order mark skipped", "\xEF\xBB\xBF" "1,2\n", {{{"1", "2"}, 1}}},
      {"byte-order mark only at the start", "1\n\xEF\xBB\xBF" "2\n", {{{"1"}, 1}, {{"\xEF\xBB\xBF" "2"}, 2}}},
      {"empty lines are no records", "\n\r\n1\n\n\r\n2\r\n\n", {{{"1"}, 3}, {{"2"}, 6}}},
      {"blanks kept", " 1 , a b \n", {{{" 1 ", " a b "}, 1}}},
      {"empty input", "", {}},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"quote inside unquoted field", "ab\"c,d\nok\n",
       {{{"ab\"c", "d"}, 1, CsvRecordProblem::kQuoteInUnquotedField, 1}, {{"ok"}, 2}}},
      {"text after closing quote", "x\n\"ab\"c,d\nok\n",
       {{{"x"}, 1}, {{"abc", "d"}, 2, CsvRecordProblem::kTextAfterClosingQuote, 2}, {{"ok"}, 3}}},
      {"unterminated quote", "1,2\n3,\"open\nstill\n", {{{"1", "2"}, 1},
                                                        {{"3", "open\nstill\n"}, 2, CsvRecordProblem::kUnterminatedQuote, 2}}},
      {"closing quote at the very end", "1,\"a\"", {{{"1", "a"}, 1}}},
  };
  // ASSERT on the count returns from the test before records[i] could index past a shorter result.
  for (const auto& c : cases) {
    for (std::size_t chunk : kChunkSizes) {
      const std::vector<CsvRecord> records = ReadAll(c.text, chunk);
      ASSERT_EQ(records.size(), c.expected.size()) << c.name << ", chunk " << chunk;
      for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].fields, c.expected[i].fields) << c.name << ", chunk " << chunk << ", record " << i;
        EXPECT_EQ(records[i].firstLine, c.expected[i].firstLine) << c.name << ", chunk " << chunk << ", record " << i;
        EXPECT_EQ(records[i].problem, c.expected[i].problem) << c.name << ", chunk " << chunk << ", record " << i;
        EXPECT_EQ(records[i].problemLine, c.expected[i].problemLine) << c.name << ", chunk " << chunk << ", record " << i;
      }
    }
  }
}

// The first record counts 1 + 1 + (limit - 10) = limit - 8 bytes and is kept. The second counts 1
// + 1 + limit = limit + 2, two bytes past the limit, and is cut.
TEST(CsvRecordReader, KeepsAHugeFieldWholeAndCutsARecordPastTheLimit) {
  const std::size_t limit = 256 * 1024;
  std::string huge(limit - 10, 'x');
  huge[1000] = ',';  // quoted, so no separator
  huge[5000] = '\n';
  const std::string text = "1,\"" + huge + "\"\n" + "2,\"" + std::string(limit, 'y') + "\"\n" + "3,z\n";
  for (std::size_t chunk : {std::size_t{4093}, std::size_t{64 * 1024}}) {
    const std::vector<CsvRecord> records = ReadAll(text, chunk, limit);
    ASSERT_EQ(records.size(), 3u) << "chunk " << chunk;
    EXPECT_EQ(records[0].problem, CsvRecordProblem::kNone);
    EXPECT_EQ(records[0].fields[1], huge);
    EXPECT_EQ(records[1].problem, CsvRecordProblem::kTooLong);
    EXPECT_EQ(records[1].firstLine, 3u);
    // A cut record may keep part of its long field, but never more than the limit.
    EXPECT_LE(records[1].fields[1].size(), limit) << "a record past the limit must not be held whole";
    EXPECT_EQ(records[2].fields, (std::vector<std::string>{"3", "z"}));
    EXPECT_EQ(records[2].firstLine, 4u);
  }
}

// The 100000 commas make one record of empty fields whose 100000 counted bytes are all separators,
// well past a limit of 1000. A record of at most 1000 separators splits into at most 1001 fields,
// hence the bound.
TEST(CsvRecordReader, CountsSeparatorsTowardsTheLimit) {
  const std::vector<CsvRecord> records = ReadAll(std::string(100000, ',') + "\n1,2\n", 4096, 1000);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].problem, CsvRecordProblem::kTooLong);
  EXPECT_LE(records[0].fields.size(), 1001u);
  EXPECT_EQ(records[1].fields, (std::vector<std::string>{"1", "2"}));
}

// In each pair the second text adds one byte. "abcd,efghi" counts 4 + 1 + 5 = 10 with no trailing
// separator. The quotes are not counted, so the 14-byte "\"abcd\",\"efgh\"," also counts 10 and is
// kept.
TEST(CsvRecordReader, ARecordOfExactlyTheLimitIsKeptAndOneByteMoreIsNot) {
  // Field bytes plus one per separator: "abcd,efgh," holds 4 + 1 + 4 + 1 = 10.
  const struct {
    std::string record;
    CsvRecordProblem problem;
  } cases[] = {
      {"abcd,efgh,", CsvRecordProblem::kNone},      {"abcd,efghi,", CsvRecordProblem::kTooLong},
      {"abcd,efghi", CsvRecordProblem::kNone},      {"abcd,efghij", CsvRecordProblem::kTooLong},
      {"\"abcd\",\"efgh\",", CsvRecordProblem::kNone}, {"\"abcd\",\"efghi\",", CsvRecordProblem::kTooLong},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : kChunkSizes) {
      // The line end added after each record is not counted towards the limit of 10.
      const std::vector<CsvRecord> records = ReadAll(c.record + "\n", chunk, 10);
      ASSERT_EQ(records.size(), 1u) << c.record;
      EXPECT_EQ(records[0].problem, c.problem) << c.record << ", chunk " << chunk;
    }
  }
}

TEST(CsvRecordReader, ReportsAnUnterminatedQuoteRatherThanTheLimitItRanInto) {
  const std::vector<CsvRecord> records = ReadAll("1,2\n\n3,\"" + std::string(5000, 'q'), 512, 1000);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].problem, CsvRecordProblem::kUnterminatedQuote);
  EXPECT_EQ(records[1].problemLine, 3u);
}

// A stream whose reading fails after the first bytes, as a disk error would.
class FailingBuffer : public std::streambuf {
 public:
  // The whole start string becomes the get area, so reads are served from it until it runs out.
  explicit FailingBuffer(std::string start) : start_(std::move(start)) {
    setg(start_.data(), start_.data(), start_.data() + start_.size());
  }

 protected:
  // Called only when the get area is empty; the exception stands for a failing device read.
  int_type underflow() override { throw std::ios_base::failure("read error"); }

 private:
  std::string start_;
};

// With chunks of 4 bytes, "1,2" and "3,4" come back whole before the read that would finish "5,"
// fails. That failure must come back as kInputError, not as a record or as end of input.
TEST(CsvRecordReader, ReportsAFailedReadAsAnInputError) {
  FailingBuffer buffer("1,2\n3,4\n5,");
  std::istream input(&buffer);
  CsvRecordReader reader(input, {4, 1000});
  CsvRecord record;
  EXPECT_EQ(reader.Next(record), CsvReadStatus::kRecord);
  EXPECT_EQ(reader.Next(record), CsvReadStatus::kRecord);
  EXPECT_EQ(reader.Next(record), CsvReadStatus::kInputError);
}

}  // namespace
}  // namespace vardocket
