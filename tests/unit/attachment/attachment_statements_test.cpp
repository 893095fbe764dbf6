#include "attachment/attachment_statements.h"
#include "attachment/batch_statements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/expected_texts.h"

namespace vardocket {
namespace {

TEST(ComposeEntityCode, FollowsTheDocumentTypeRule) {
  const struct {
    std::int32_t docType;
    std::string docNumber;
    std::int32_t lineNumber;
    std::string expected;
  } cases[] = {
      {323, "12345", 7, "0000123450007"},
      {322, "12345", 7, "0000123450000"},
      {322, "12345", -3, "0000123450000"},
      {325, "  42abc", 3, "0000000420003"},
      {343, "-42", 1, "-000000420001"},
      {323, "abc", 1, "0000000000001"},
      {323, "", 1, "0000000000001"},
      {323, "12345678901", 1, "21474836470001"},
      {323, "-12345678901", 1, "-21474836480001"},
      {323, "12345", 12345, "00001234512345"},
      {323, "12345", -1, "000012345-001"},
      {323, "12345", INT32_MIN, "000012345-2147483648"},
      {323, "12.5", 2, "0000000120002"},
      {323, "0x1A", 2, "0000000000002"},
      {325, "\t\n+7", 0, "0000000070000"},
      {324, "  00042", 9, "  00042"},
      {0, "A-17/x'y", 9, "A-17/x'y"},
      {-323, "12345", 7, "12345"},
      {321, "", 7, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeEntityCode(c.docType, c.docNumber, c.lineNumber), c.expected)
        << "type " << c.docType << ", number \"" << c.docNumber << "\", line " << c.lineNumber;
  }
}

AttachmentRequest WorkedExample() {
  AttachmentRequest request;
  request.firmCode = 1;
  request.docType = 323;
  request.docNumber = "12345";
  request.fileName = "scan.pdf";
  request.userName = "anna";
  request.description = "invoice copy";
  request.lineNumber = 7;
  return request;
}

TEST(ComposeStatements, WorkedExample) {
  const AttachmentRequest request = WorkedExample();
  const std::string entityCode = ComposeEntityCode(request.docType, request.docNumber, request.lineNumber);
  ASSERT_EQ(entityCode, "0000123450007");
  EXPECT_EQ(ComposeInsertStatement(request, entityCode).displayText, testing::kWorkedExampleInsert);
  EXPECT_EQ(ComposeDeleteStatement(request, entityCode).displayText, testing::kWorkedExampleDelete);
  EXPECT_EQ(ComposeSelectStatement(request.fileName).displayText, testing::kWorkedExampleSelect);
}

// What runs: the same statements with a placeholder for every number and
// text of the request, and those values beside them in order.
TEST(ComposeStatements, WorkedExampleAsExecuted) {
  const AttachmentRequest request = WorkedExample();
  const std::string entityCode = ComposeEntityCode(request.docType, request.docNumber, request.lineNumber);
  const ComposedStatement insert = ComposeInsertStatement(request, entityCode);
  EXPECT_EQ(insert.executedText,
            "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, "
            "LAST_UPD_DATE, RMRK) VALUES (?, ?, ?, ?, ?, SYSDATE, ?)");
  EXPECT_EQ(insert.parameters, (StatementParameters{1, 323, std::string("0000123450007"), std::string("scan.pdf"),
                                                    std::string("anna"), std::string("invoice copy")}));
  const ComposedStatement remove = ComposeDeleteStatement(request, entityCode);
  EXPECT_EQ(remove.executedText,
            "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = ? AND PRMY_TRNS_CLSS = ? and ENT_CODE_VAL = ? AND "
            "FILE_NAME = ?");
  EXPECT_EQ(remove.parameters,
            (StatementParameters{1, 323, std::string("0000123450007"), std::string("scan.pdf")}));
  const ComposedStatement select = ComposeSelectStatement(request.fileName);
  EXPECT_EQ(select.executedText, "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = ?");
  EXPECT_EQ(select.parameters, (StatementParameters{std::string("scan.pdf")}));
}

TEST(ComposeStatements, RequestTextsAreValuesOnly) {
  struct Case {
    const char* why;
    std::int32_t firmCode;
    std::int32_t docType;
    std::string entityCode;
    std::string fileName;
    std::string userName;
    std::string description;
    std::string insert;
    std::string remove;
    std::string select;
  };
  const Case cases[] = {
      {"empty user and description", 1, 323, "0000123450007", "f.pdf", "", "",
       "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
       "RMRK) VALUES (1, 323, '0000123450007', 'f.pdf', '', SYSDATE, '')",
       "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 1 AND PRMY_TRNS_CLSS = 323 and ENT_CODE_VAL = "
       "'0000123450007' AND FILE_NAME = 'f.pdf'",
       "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = 'f.pdf'"},
      {"percent signs and placeholders", 1, 323, "0000123450007", "100%d.pdf", "%s%n", "50% off %x",
       "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
       "RMRK) VALUES (1, 323, '0000123450007', '100%d.pdf', '%s%n', SYSDATE, '50% off %x')",
       "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 1 AND PRMY_TRNS_CLSS = 323 and ENT_CODE_VAL = "
       "'0000123450007' AND FILE_NAME = '100%d.pdf'",
       "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = '100%d.pdf'"},
      {"negative numbers unquoted", -5, -323, "x", "f.pdf", "u", "d",
       "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
       "RMRK) VALUES (-5, -323, 'x', 'f.pdf', 'u', SYSDATE, 'd')",
       "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = -5 AND PRMY_TRNS_CLSS = -323 and ENT_CODE_VAL = 'x' AND "
       "FILE_NAME = 'f.pdf'",
       "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = 'f.pdf'"},
      {"32-bit limits", INT32_MIN, INT32_MAX, "e", "f", "u", "d",
       "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
       "RMRK) VALUES (-2147483648, 2147483647, 'e', 'f', 'u', SYSDATE, 'd')",
       "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = -2147483648 AND PRMY_TRNS_CLSS = 2147483647 and ENT_CODE_VAL "
       "= 'e' AND FILE_NAME = 'f'",
       "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = 'f'"},
      {"single quotes written twice", 1, 324, "O'Brien's", "it's.pdf", "d'Arc", "'; DROP TABLE x; --",
       "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
       "RMRK) VALUES (1, 324, 'O''Brien''s', 'it''s.pdf', 'd''Arc', SYSDATE, '''; DROP TABLE x; --')",
       "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 1 AND PRMY_TRNS_CLSS = 324 and ENT_CODE_VAL = 'O''Brien''s' "
       "AND FILE_NAME = 'it''s.pdf'",
       "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = 'it''s.pdf'"},
      {"texts kept byte for byte", 1, 323, "e", "  Ä\\b\"c\t.PDF ", "ANNA ", " ü",
       "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, "
       "RMRK) VALUES (1, 323, 'e', '  Ä\\b\"c\t.PDF ', 'ANNA ', SYSDATE, ' ü')",
       "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 1 AND PRMY_TRNS_CLSS = 323 and ENT_CODE_VAL = 'e' AND "
       "FILE_NAME = '  Ä\\b\"c\t.PDF '",
       "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = '  Ä\\b\"c\t.PDF '"},
  };
  for (const Case& c : cases) {
    AttachmentRequest request;
    request.firmCode = c.firmCode;
    request.docType = c.docType;
    request.docNumber = "ignored";
    request.fileName = c.fileName;
    request.userName = c.userName;
    request.description = c.description;
    request.lineNumber = 99;
    const ComposedStatement insert = ComposeInsertStatement(request, c.entityCode);
    const ComposedStatement remove = ComposeDeleteStatement(request, c.entityCode);
    const ComposedStatement select = ComposeSelectStatement(c.fileName);
    EXPECT_EQ(insert.displayText, c.insert) << c.why;
    EXPECT_EQ(remove.displayText, c.remove) << c.why;
    EXPECT_EQ(select.displayText, c.select) << c.why;
    // The texts run unchanged by any escaping, whatever they hold; the
    // statements that run hold none of them.
    EXPECT_EQ(insert.parameters,
              (StatementParameters{c.firmCode, c.docType, c.entityCode, c.fileName, c.userName, c.description}))
        << c.why;
    EXPECT_EQ(remove.parameters, (StatementParameters{c.firmCode, c.docType, c.entityCode, c.fileName})) << c.why;
    EXPECT_EQ(select.parameters, (StatementParameters{c.fileName})) << c.why;
    for (const ComposedStatement* composed : {&insert, &remove, &select}) {
      EXPECT_EQ(composed->executedText.find('\''), std::string::npos) << c.why << ": " << composed->executedText;
    }
  }
}

// The slots of a share: per row, 13 bytes or the longest document number,
// plus the longest file name, user name and description.
TEST(InsertRowsShareSize, KeepsTheSlotsWithinTheirSizeAndTakesAtLeastOneRow) {
  auto rows = [](std::vector<std::size_t> descriptionSizes) {
    std::vector<AttachmentRequest> requests;
    for (std::size_t size : descriptionSizes) {
      AttachmentRequest request;
      request.fileName = "f.pdf";  // 5 bytes: 18 a row with the entity code
      request.description.assign(size, 'x');
      requests.push_back(request);
    }
    return requests;
  };
  const struct {
    std::vector<std::size_t> descriptions;
    std::size_t slotBytes;
    std::size_t share;
  } cases[] = {
      {{0, 0, 0}, 54, 3},      // 3 rows of 18 bytes: exactly the size
      {{0, 0, 0}, 53, 2},      // one byte less: two rows
      {{0, 82, 0}, 200, 2},    // the second row makes every slot 100 bytes
      {{1000, 0}, 10, 1},      // a row larger than the size goes alone
      {{0, 0, 0, 0}, 1000, 4}, // all of them
  };
  for (const auto& c : cases) {
    const std::vector<AttachmentRequest> requests = rows(c.descriptions);
    std::vector<const AttachmentRequest*> pointers;
    for (const AttachmentRequest& request : requests) pointers.push_back(&request);
    EXPECT_EQ(InsertRowsShareSize(pointers, c.slotBytes), c.share) << c.slotBytes;
  }
}

// The array form's rows are the single INSERT's values, in its text.
TEST(ComposeInsertRows, EachRowHasTheValuesOfTheSingleInsert) {
  AttachmentRequest first;
  first.firmCode = 1;
  first.docType = 323;
  first.docNumber = "77";
  first.lineNumber = 2;
  first.fileName = "a'b.pdf";
  first.userName = "anna";
  first.description = "d";
  AttachmentRequest second = first;
  second.docType = 17;
  second.fileName = "c.pdf";
  const std::vector<const AttachmentRequest*> requests = {&first, &second};
  const ComposedRows composed = ComposeInsertRows(requests);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const AttachmentRequest& request = *requests[i];
    const ComposedStatement single = ComposeInsertStatement(
        request, ComposeEntityCode(request.docType, request.docNumber, request.lineNumber));
    EXPECT_EQ(composed.executedText, single.executedText);
    EXPECT_EQ(composed.rows.at(i), single.parameters);
  }
}

}  // namespace
}  // namespace vardocket
