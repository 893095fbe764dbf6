// The bulk import's statements for many requests at once against the real
// databases: the names query finds exactly the names asked for that the
// table holds, in either form, and the multi-row INSERT stores each row as
// the single INSERT does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "attachment/attachment_statements.h"
#include "attachment/batch_forms.h"
#include "attachment/batch_statements.h"
#include "attachment/batch_registration.h"
#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "support/live_databases.h"
#include "support/live_test.h"

namespace vardocket {
namespace {

using testing::LiveDatabase;
using testing::LiveTarget;

AttachmentRequest Request(const std::string& fileName) {
  AttachmentRequest request;
  request.firmCode = 3;
  request.docType = 325;
  request.docNumber = "42";
  request.lineNumber = 7;
  request.fileName = fileName;
  request.userName = "u\"s\\er";
  request.description = "it's {a,b} \\\"";
  return request;
}

std::vector<const AttachmentRequest*> Pointers(const std::vector<AttachmentRequest>& requests) {
  std::vector<const AttachmentRequest*> pointers;
  for (const AttachmentRequest& request : requests) pointers.push_back(&request);
  return pointers;
}

// The batch forms each product's database is tried in beyond the plain
// one: its own, and for MariaDB the JSON form of the MySQL row, which a
// MariaDB server takes too. A product added to the table adds its row here.
const std::map<std::string, std::vector<BatchForm>> kOwnForms = {
    {"PostgreSQL", {BatchForm::kArrays}},
    {"MariaDB", {BatchForm::kJson, BatchForm::kRowArrays}},
    {"SQLite", {BatchForm::kJsonEach}},
};

std::vector<BatchForm> FormsOf(const std::string& product) {
  std::vector<BatchForm> forms = {kPlainBatchForm};
  const auto own = kOwnForms.find(product);
  if (own != kOwnForms.end()) forms.insert(forms.end(), own->second.begin(), own->second.end());
  return forms;
}

std::string FormName(BatchForm form) { return "form " + std::to_string(static_cast<int>(form)); }

// Runs `form`'s INSERT of all of `requests` on `database`, as the form's row
// composes it.
bool RunInsert(BatchForm form, CADODatabase& database, std::span<const AttachmentRequest* const> requests) {
  const BatchFormRow& row = BatchFormRowOf(form);
  if (row.insert == nullptr) {
    const ComposedRows insert = row.insertRows(requests);
    return database.ExecuteRows(insert.executedText, insert.rows);
  }
  const ComposedStatement insert = row.insert(requests);
  return database.Execute(insert.executedText, insert.parameters);
}

class BatchStatementsTest : public testing::LiveTest {};

TEST_P(BatchStatementsTest, TheNamesQueryFindsExactlyTheStoredNamesAskedFor) {
  CADODatabase database;
  database.SetConnectionString(Live().ConnectionString());
  ASSERT_TRUE(database.Open()) << database.GetLastErrorString();

  // Names that an array literal or a list must not confuse, stored by one
  // multi-row INSERT.
  const std::vector<AttachmentRequest> stored = {
      Request("a\"b.pdf"), Request("a\\b.pdf"), Request("a\\\"b.pdf"), Request("{x,y}.pdf"),
      Request(" lead.pdf"), Request("NULL"),    Request("caf\xC3\xA9.pdf"), Request("it's.pdf"),
      Request("")};
  const ComposedStatement insert = ComposeInsertStatement(Pointers(stored));
  ASSERT_TRUE(database.Execute(insert.executedText, insert.parameters)) << database.GetLastErrorString();
  EXPECT_EQ(database.GetRecordsAffected(), static_cast<int>(stored.size()));
  const auto rows = Live().Query("SELECT USER_NAME, RMRK, ENT_CODE_VAL, FIRM_CODE FROM DOCUMENTS_MNG WHERE FILE_NAME = "
                               "'a\"b.pdf'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "u\"s\\er");
  EXPECT_EQ(rows[0][1], "it's {a,b} \\\"");
  EXPECT_EQ(rows[0][2], "0000000420007");
  EXPECT_EQ(rows[0][3], "3");

  std::vector<AttachmentRequest> asked = stored;
  for (const char* absent : {"ab.pdf", "a\\\\b.pdf", "x", "y}.pdf", "lead.pdf", "CAF\xC3\x89.pdf", "null"}) {
    asked.push_back(Request(absent));
  }
  std::set<std::string> expected;
  for (const AttachmentRequest& request : stored) expected.insert(request.fileName);

  std::vector<ComposedStatement> queries;
  for (const BatchForm form : FormsOf(GetParam().name)) {
    queries.push_back(BatchFormRowOf(form).namesQuery(Pointers(asked)));
  }
  for (const ComposedStatement& query : queries) {
    SCOPED_TRACE(query.executedText);
    CADORecordset recordset(database);
    ASSERT_TRUE(recordset.Open(query.executedText, CADORecordset::kQuery, query.parameters))
        << database.GetLastErrorString();
    std::multiset<std::string> found;
    for (std::string name; !recordset.IsEOF(); recordset.MoveNext()) {
      ASSERT_TRUE(recordset.GetFieldValue(0, name));
      found.insert(name);
    }
    EXPECT_EQ(found, std::multiset<std::string>(expected.begin(), expected.end()));
  }
}

// Texts that an array literal, a JSON document or a list of values could
// confuse, and the longest each column takes.
std::vector<std::string> ConfusingTexts() {
  std::string fourByte;
  for (int i = 0; i < 250; ++i) fourByte += "\xF0\x9F\x98\x80";  // 1000 bytes, 250 characters
  return {"a\"b",         "a\\b",       "a\\\"b",     "{x,y}",       ",",           "[1,2]",
          "NULL",         "null",        "",            "tab\there",   "ctl\x01\x1f", "line\nend\r",
          "\\u0041",      "caf\xC3\xA9", fourByte,      "it's",        " lead",       std::string(1000, 'x')};
}

// Each batch form stores each row exactly as the single INSERT stores the
// same request: a twin request under another file name goes through the
// single INSERT, and the two rows must hold the same values.
TEST_P(BatchStatementsTest, EachBatchFormStoresWhatTheSingleInsertStores) {
  CADODatabase database;
  database.SetConnectionString(Live().ConnectionString());
  ASSERT_TRUE(database.Open()) << database.GetLastErrorString();
  const std::vector<std::string> texts = ConfusingTexts();
  for (const BatchForm form : FormsOf(GetParam().name)) {
    SCOPED_TRACE(FormName(form));
    Live().CreateDocumentsTable();
    std::vector<AttachmentRequest> batch;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      AttachmentRequest request = Request("b" + std::to_string(i) + texts[i].substr(0, 500));
      request.firmCode = -static_cast<int>(i);
      request.docType = i % 2 == 0 ? 323 : 324;
      request.docNumber = texts[i].substr(0, 100);
      request.userName = texts[i].substr(0, 256);
      request.description = texts[i];
      batch.push_back(request);
      AttachmentRequest twin = request;
      twin.fileName[0] = 's';
      const ComposedStatement single =
          ComposeInsertStatement(twin, ComposeEntityCode(twin.docType, twin.docNumber, twin.lineNumber));
      ASSERT_TRUE(database.Execute(single.executedText, single.parameters)) << database.GetLastErrorString();
    }
    ASSERT_TRUE(RunInsert(form, database, Pointers(batch))) << database.GetLastErrorString();
    EXPECT_EQ(database.GetRecordsAffected(), static_cast<int>(batch.size()));
    const std::string columns = "FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, USER_NAME, RMRK, LAST_UPD_DATE IS NOT NULL";
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const std::string name = batch[i].fileName;
      const auto batchRow = Live().Query("SELECT " + columns + " FROM DOCUMENTS_MNG WHERE FILE_NAME = " +
                                       testing::QuoteSqlText(name));
      const auto singleRow = Live().Query("SELECT " + columns + " FROM DOCUMENTS_MNG WHERE FILE_NAME = " +
                                        testing::QuoteSqlText("s" + name.substr(1)));
      ASSERT_EQ(batchRow.size(), 1u) << "text " << i;
      ASSERT_EQ(singleRow.size(), 1u) << "text " << i;
      EXPECT_EQ(batchRow[0], singleRow[0]) << "text " << i;
      EXPECT_EQ(batchRow[0][4], batch[i].description) << "text " << i;
    }
  }
}

// A text longer than its column fails the whole batch statement, as it
// fails the single INSERT: never cut. (SQLite keeps any length.)
TEST_P(BatchStatementsTest, EachBatchFormRefusesATextTooLongForItsColumn) {
  if (GetParam().name == "SQLite") GTEST_SKIP() << "SQLite keeps texts of any length";
  CADODatabase database;
  database.SetConnectionString(Live().ConnectionString());
  ASSERT_TRUE(database.Open()) << database.GetLastErrorString();
  std::vector<AttachmentRequest> batch = {Request("fits.pdf"), Request("too-long.pdf")};
  batch[1].description = std::string(1001, 'x');
  for (const BatchForm form : FormsOf(GetParam().name)) {
    SCOPED_TRACE(FormName(form));
    EXPECT_FALSE(RunInsert(form, database, Pointers(batch)));
    EXPECT_EQ(database.GetLastErrorCode(), kDataTooLong) << database.GetLastErrorString();
    EXPECT_EQ(std::stol(*Live().Query("SELECT COUNT(*) FROM DOCUMENTS_MNG").at(0).at(0)), 0);
  }
}

// A batch may be inserted before its names are looked up only where the
// table refuses a second row of a file name: the database's catalog must
// show a unique index on FILE_NAME alone, over the whole table, and nothing
// less.
TEST_P(BatchStatementsTest, FileNamesAreUniqueOnlyWithAUniqueIndexOnTheFileNameAlone) {
  const std::string product = GetParam().name;
  struct Shape {
    std::string columns;
    std::vector<std::string> indexes;
    bool unique;
  };
  const std::string plain = "FIRM_CODE INTEGER, FILE_NAME VARCHAR(512)";
  std::vector<Shape> shapes = {
      {plain, {"CREATE UNIQUE INDEX vd_u ON DOCUMENTS_MNG (FILE_NAME)"}, true},
      {"FIRM_CODE INTEGER, FILE_NAME VARCHAR(512) UNIQUE", {}, true},
      {plain, {}, false},
      {plain, {"CREATE INDEX vd_n ON DOCUMENTS_MNG (FILE_NAME)"}, false},
      {plain, {"CREATE UNIQUE INDEX vd_u ON DOCUMENTS_MNG (FILE_NAME, FIRM_CODE)"}, false},
      {plain, {"CREATE UNIQUE INDEX vd_u ON DOCUMENTS_MNG (FIRM_CODE)", "CREATE INDEX vd_n ON DOCUMENTS_MNG (FILE_NAME)"},
       false},
  };
  if (product == "MariaDB") {
    shapes.push_back({plain, {"CREATE UNIQUE INDEX vd_u ON DOCUMENTS_MNG (FILE_NAME(100))"}, false});
  } else {
    shapes.push_back({plain, {"CREATE UNIQUE INDEX vd_u ON DOCUMENTS_MNG (FILE_NAME) WHERE FIRM_CODE > 0"}, false});
    shapes.push_back({plain, {"CREATE UNIQUE INDEX vd_u ON DOCUMENTS_MNG (lower(FILE_NAME))"}, false});
  }
  CADODatabase database;
  database.SetConnectionString(Live().ConnectionString());
  ASSERT_TRUE(database.Open()) << database.GetLastErrorString();
  EXPECT_TRUE(FileNamesAreUnique(database)) << "the shipped table";
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.columns + (shape.indexes.empty() ? "" : "; " + shape.indexes.back()));
    Live().Execute("DROP TABLE DOCUMENTS_MNG");
    Live().Execute("CREATE TABLE DOCUMENTS_MNG (" + shape.columns + ")");
    for (const std::string& index : shape.indexes) Live().Execute(index);
    EXPECT_EQ(FileNamesAreUnique(database), shape.unique);
  }
}

INSTANTIATE_TEST_SUITE_P(Live, BatchStatementsTest, ::testing::ValuesIn(testing::LiveTargets()),
                         testing::LiveTargetName);

}  // namespace
}  // namespace vardocket
