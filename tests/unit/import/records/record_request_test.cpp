#include "import/records/record_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "import/records/number_field.h"

namespace vardocket {
namespace {

CsvRecord RecordOf(std::vector<std::string> fields) {
  CsvRecord record;
  record.fields = std::move(fields);
  record.firstLine = 1;
  return record;
}

// Each field is compared on its own, so a failure names the one that differs; label identifies the
// table row.
void ExpectSameRequest(const AttachmentRequest& actual, const AttachmentRequest& expected, const std::string& label) {
  EXPECT_EQ(actual.firmCode, expected.firmCode) << label;
  EXPECT_EQ(actual.docType, expected.docType) << label;
  EXPECT_EQ(actual.docNumber, expected.docNumber) << label;
  EXPECT_EQ(actual.fileName, expected.fileName) << label;
  EXPECT_EQ(actual.userName, expected.userName) << label;
  EXPECT_EQ(actual.description, expected.description) << label;
  EXPECT_EQ(actual.lineNumber, expected.lineNumber) << label;
  EXPECT_EQ(actual.rollback, expected.rollback) << label;
}

// Every accepted record gives the request the command line fills from the
// same texts as arguments.
TEST(ConvertRecordToRequest, GivesTheCommandLinesRequestForTheSameTexts) {
  // Rows of four to seven fields cover blanks around numbers, both int extremes, leading zeros,
  // separators, quotes and line ends inside text, backslashes, and bytes that are not UTF-8. Each
  // row must convert and match the parsed arguments.
  const std::vector<std::vector<std::string>> table = {
      {"1", "323", "12345", "scan.pdf"},
      {"1", "323", "12345", "scan.pdf", "anna"},
      {"1", "323", "12345", "scan.pdf", "anna", "invoice copy"},
      {"1", "323", "12345", "/rollback.pdf", "/rollbac", "/rollbackx"},
      {"1", "323", "12345", "scan.pdf", "anna", "invoice copy", "7"},
      {" 42", "+9", "", "", "", "", " -3 "},
      {"-2147483648", "2147483647", "0001", "a,b \"q\"\r\nc", "\xC3\xA9", "back\\slash", "0"},
      {"0007", "\t5\n", " 12 ", "C:\\docs\\x.pdf", "d\\u", "it's", "2147483647"},
      // On Linux the fields reach the drivers as the bytes they are, UTF-8 or
      // not (code page 1252, GBK, a character cut short), as arguments do.
      {"1", "323", "12345", "caf\xE9.pdf", "\xB1\xA8\xB8\xE6", "\xE2\x82"},
  };
  for (bool rollback : {false, true}) {
    for (const auto& fields : table) {
      // argv begins with a program name, as main receives it, so the fields follow from index 1.
      std::vector<const char*> argv = {"Vardocket.exe"};
      for (const auto& field : fields) argv.push_back(field.c_str());
      // On the command line "/rollback" would take a position of its own;
      // the file's mode comes from --rollback instead.
      AttachmentRequest expected = FillAttachmentRequest(static_cast<int>(argv.size()), argv.data());
      // The expected mode is set by hand because the conversion takes it from its flag, not from
      // any field. Texts near "/rollback", such as "/rollbac" or "/rollback.pdf", stay ordinary
      // text.
      expected.rollback = rollback;
      const RecordConversion conversion = ConvertRecordToRequest(RecordOf(fields), rollback);
      ASSERT_TRUE(conversion.converted) << fields[0] << "," << fields[1] << ": " << conversion.failure;
      ExpectSameRequest(conversion.request, expected, fields[0] + "," + fields[1] + "," + fields[2]);
    }
  }
}

// An empty LineNumber field is accepted and yields 1, while other empty numeric fields are
// refused.
TEST(ConvertRecordToRequest, TakesAnEmptyLineNumberAsNotGiven) {
  const RecordConversion conversion = ConvertRecordToRequest(RecordOf({"1", "2", "3", "f", "", "", ""}), false);
  ASSERT_TRUE(conversion.converted);
  EXPECT_EQ(conversion.request.lineNumber, 1);
}

// Field counts outside 4 to 7 are refused, and so are numbers with trailing text, a fraction, hex
// or inner blanks. 2147483648 is one past the int maximum and -2147483649 one below its minimum.
// "/ROLLBACK" is caught whatever its case and quoted in lower case. A long text is quoted cut
// short, ending in "...".
TEST(ConvertRecordToRequest, RefusesRecordsTheCommandLineWouldMisread) {
  const struct {
    std::vector<std::string> fields;
    std::string failure;
  } cases[] = {
      {{"1", "2", "3"}, "too few fields: 3, FirmCode, DocType, DocNumber and FileName are needed"},
      {{""}, "too few fields: 1, FirmCode, DocType, DocNumber and FileName are needed"},
      {{"1", "2", "3", "f", "u", "d", "7", "x"}, "too many fields: 8, at most 7"},
      {{"abc", "2", "3", "f"}, "FirmCode is not a number: \"abc\""},
      {{"", "2", "3", "f"}, "FirmCode is not a number: \"\""},
      {{"1", "12abc", "3", "f"}, "DocType is not a number: \"12abc\""},
      {{"1", "12.5", "3", "f"}, "DocType is not a number: \"12.5\""},
      {{"1", "0x1A", "3", "f"}, "DocType is not a number: \"0x1A\""},
      {{"1", "-", "3", "f"}, "DocType is not a number: \"-\""},
      {{"1", "4 2", "3", "f"}, "DocType is not a number: \"4 2\""},
      {{"2147483648", "2", "3", "f"}, "FirmCode is out of range: \"2147483648\""},
      {{"-2147483649", "2", "3", "f"}, "FirmCode is out of range: \"-2147483649\""},
      {{"1", "2", "3", "f", "u", "d", "seven"}, "LineNumber is not a number: \"seven\""},
      {{"1", "2", "3", "f", "u", "d", "99999999999"}, "LineNumber is out of range: \"99999999999\""},
      {{"1", "2", "3", std::string("a\0b", 3)}, "FileName holds a NUL byte"},
      {{"1", "2", "3", "f", "/ROLLBACK"}, "UserName is \"/rollback\"; a file is taken back with --rollback"},
      {{"1", "2", "3", "f", "u", "/RollBack"}, "Description is \"/rollback\"; a file is taken back with --rollback"},
      {{"x" + std::string(100, 'y'), "2", "3", "f"},
       "FirmCode is not a number: \"xyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy...\""},
  };
  // Each case must leave converted false and give exactly its message.
  for (const auto& c : cases) {
    const RecordConversion conversion = ConvertRecordToRequest(RecordOf(c.fields), false);
    EXPECT_FALSE(conversion.converted) << c.failure;
    EXPECT_EQ(conversion.failure, c.failure);
  }
}

// The fields would convert, so only the CSV problem can cause the refusal; each message names
// problemLine 9. The kTooLong message states 1048576 bytes even though this record is short.
TEST(ConvertRecordToRequest, RefusesDamagedRecordsNamingTheLine) {
  const struct {
    CsvRecordProblem problem;
    std::string failure;
  } cases[] = {
      {CsvRecordProblem::kUnterminatedQuote, "the quoted field opened on line 9 is never closed"},
      {CsvRecordProblem::kQuoteInUnquotedField,
       "a quote inside an unquoted field on line 9 (a field with quotes must be quoted, its quotes doubled)"},
      {CsvRecordProblem::kTextAfterClosingQuote, "text after the closing quote of a field on line 9"},
      {CsvRecordProblem::kTooLong, "the record is longer than 1048576 bytes (line 9)"},
  };
  for (const auto& c : cases) {
    CsvRecord record = RecordOf({"1", "2", "3", "f"});
    record.problem = c.problem;
    record.problemLine = 9;
    const RecordConversion conversion = ConvertRecordToRequest(record, false);
    EXPECT_FALSE(conversion.converted);
    EXPECT_EQ(conversion.failure, c.failure);
  }
}

// Where the entity code is made of the document number's value, a number
// the conversion would read in part or clamp fails its record; every other
// type files the document number as its text, whatever it holds.
TEST(ConvertRecordToRequest, ChecksTheDocNumberWhereTheEntityCodeReadsIt) {
  // An empty refusal marks a number accepted by every type.
  const struct {
    std::string docNumber;
    std::string refusal;  // for the types that read it; "" for accepted
  } numbers[] = {
      {"12abc", "DocNumber is not a number: \"12abc\""},
      {"abc", "DocNumber is not a number: \"abc\""},
      {"", "DocNumber is not a number: \"\""},
      {"1.5", "DocNumber is not a number: \"1.5\""},
      {"99999999999", "DocNumber is out of range: \"99999999999\""},
      {"-2147483649", "DocNumber is out of range: \"-2147483649\""},
      {" +12 ", ""},
      {"-2147483648", ""},
      {"000000000000000042", ""},
  };
  // Types 322, 323, 325 and 343 read the number; 17, 324 and 0 keep it as text. So "12abc" is
  // refused under 323 but converts under 17 and comes back unchanged.
  for (const std::string type : {"322", "323", "325", "343", "17", "324", "0"}) {
    const bool readsNumber = type == "322" || type == "323" || type == "325" || type == "343";
    for (const auto& number : numbers) {
      const RecordConversion conversion =
          ConvertRecordToRequest(RecordOf({"1", type, number.docNumber, "f.pdf"}), false);
      const std::string label = type + ",\"" + number.docNumber + "\"";
      if (readsNumber && !number.refusal.empty()) {
        EXPECT_FALSE(conversion.converted) << label;
        EXPECT_EQ(conversion.failure, number.refusal) << label;
      } else {
        ASSERT_TRUE(conversion.converted) << label << ": " << conversion.failure;
        // An accepted number keeps its text as given, so " +12 " stays with its blanks and sign
        // rather than becoming 12.
        EXPECT_EQ(conversion.request.docNumber, number.docNumber) << label;
      }
    }
  }
}

// The number rule accepts exactly the texts whose whole is read by the
// conversion, and header detection follows the conversion's start.
TEST(NumberField, AcceptsOnlyWholeNumbersInRange) {
  // startsWithNumber is whether the text begins with a readable decimal number. "12abc", "1 2" and
  // "2147483648" do, though they are refused; "+" and "+-1" do not.
  const struct {
    std::string text;
    bool accepted;
    bool startsWithNumber;
  } cases[] = {
      {"0", true, true},         {"-0", true, true},          {" \t+12 \r\n", true, true},
      {"2147483647", true, true}, {"-2147483648", true, true}, {"000000000000000000000042", true, true},
      {"2147483648", false, true}, {"12abc", false, true},     {"1 2", false, true},
      {"", false, false},        {" ", false, false},         {"+", false, false},
      {"abc", false, false},     {"+-1", false, false},       {"\xEF\xBC\x91", false, false},
  };
  // The two results differ only for texts with a numeric start that are not whole numbers in
  // range.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNumberField(c.text).has_value(), c.accepted) << "\"" << c.text << "\"";
    EXPECT_EQ(StartsWithDecimalNumber(c.text), c.startsWithNumber) << "\"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace vardocket
