#include "import/results/report_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "import/records/csv_record_reader.h"

namespace vardocket {
namespace {

TEST(QuoteCsvField, QuotesWhatRfc4180Requires) {
  const struct {
    std::string field, quoted;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"cr\ronly", "\"cr\ronly\""},
      {"back\\slash 'single'", "back\\slash 'single'"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteCsvField(c.field), c.quoted) << c.field;
}

TEST(ReportWriter, WritesOneLinePerRecordThatReadsBackAsWritten) {
  const RecordResult results[] = {
      {1, 2, RecordOutcome::kRegistered, ""},
      {2, 3, RecordOutcome::kAlreadyRegistered, ""},
      {3, 4, RecordOutcome::kFailed, "Connection Faild: [x] \"quoted\", with comma\r\nsecond line\n"},
      {4, 5, RecordOutcome::kRolledBack, ""},
      {5, 6, RecordOutcome::kNotFound, ""},
      {6, 7, RecordOutcome::kNotReached, ""},
  };
  std::ostringstream out;
  {
    ReportWriter writer(out);
    for (const auto& result : results) writer.Write(result);
  }
  EXPECT_EQ(out.str(),
            "record,outcome,message\r\n"
            "1,registered,\r\n"
            "2,already registered,\r\n"
            "3,failed,\"Connection Faild: [x] \"\"quoted\"\", with comma\r\nsecond line\"\r\n"
            "4,rolled back,\r\n"
            "5,not found,\r\n"
            "6,not reached,\r\n");

  // Our own reader gives back every message as it was meant.
  std::istringstream input(out.str());
  CsvRecordReader reader(input);
  CsvRecord record;
  ASSERT_EQ(reader.Next(record), CsvReadStatus::kRecord);
  for (const auto& result : results) {
    ASSERT_EQ(reader.Next(record), CsvReadStatus::kRecord);
    ASSERT_EQ(record.fields.size(), 3u);
    EXPECT_EQ(record.fields[0], std::to_string(result.recordNumber));
    EXPECT_EQ(record.fields[1], RecordOutcomeName(result.outcome));
    std::string message = result.message;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    EXPECT_EQ(record.fields[2], message);
  }
  EXPECT_EQ(reader.Next(record), CsvReadStatus::kEndOfInput);
}

TEST(ComposeFailureLine, KeepsEachFailureOnOneLine) {
  const struct {
    std::string message, line;
  } cases[] = {
      {"FirmCode is not a number: \"x\"", "record 17 (line 18): FirmCode is not a number: \"x\"\n"},
      {"first\r\nsecond\n\nthird\n", "record 17 (line 18): first second third\n"},
      {"", "record 17 (line 18): \n"},
      {"INSERT ... 'caf\xE9.pdf'", "record 17 (line 18): INSERT ... 'caf\\xE9.pdf'\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeFailureLine({17, 18, RecordOutcome::kFailed, c.message}), c.line);
  }
}

// The report is UTF-8 whatever a message quotes: a byte that is no UTF-8
// character is written as an escape, the rest of the message as it is.
TEST(ReportWriter, EscapesBytesThatAreNoUtf8Character) {
  std::ostringstream out;
  ReportWriter writer(out);
  writer.Write({1, 2, RecordOutcome::kFailed, "Quary: 'caf\xE9, \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82'\n"});
  EXPECT_EQ(out.str(),
            "record,outcome,message\r\n"
            "1,failed,\"Quary: 'caf\\xE9, \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \\xE2\\x82'\"\r\n");
}

}  // namespace
}  // namespace vardocket
