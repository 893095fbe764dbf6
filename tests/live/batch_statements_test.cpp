// The bulk import's statements for many requests at once against the real
// databases: the names query finds exactly the names asked for that the
// table holds, in either form, and the multi-row INSERT stores each row as
// the single INSERT does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "attachment/attachment_statements.h"
#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "support/live_databases.h"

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

class BatchStatementsTest : public ::testing::TestWithParam<LiveTarget> {};

TEST_P(BatchStatementsTest, TheNamesQueryFindsExactlyTheStoredNamesAskedFor) {
  VARDOCKET_SKIP_UNLESS_LIVE(GetParam());
  LiveDatabase live(GetParam());
  live.CreateDocumentsTable();
  CADODatabase database;
  database.SetConnectionString(live.ConnectionString());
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
  const auto rows = live.Query("SELECT USER_NAME, RMRK, ENT_CODE_VAL, FIRM_CODE FROM DOCUMENTS_MNG WHERE FILE_NAME = "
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

  std::vector<ComposedStatement> queries = {ComposeRegisteredNamesQuery(Pointers(asked))};
  if (GetParam().name == "PostgreSQL") queries.push_back(ComposeRegisteredNamesArrayQuery(Pointers(asked)));
  for (const ComposedStatement& query : queries) {
    SCOPED_TRACE(query.executedText);
    CADORecordset recordset(database);
    ASSERT_TRUE(recordset.Open(query.executedText, 1, query.parameters)) << database.GetLastErrorString();
    std::multiset<std::string> found;
    for (std::string name; !recordset.IsEof(); recordset.MoveNext()) {
      ASSERT_TRUE(recordset.GetFieldValue(0, name));
      found.insert(name);
    }
    EXPECT_EQ(found, std::multiset<std::string>(expected.begin(), expected.end()));
  }
}

INSTANTIATE_TEST_SUITE_P(Live, BatchStatementsTest, ::testing::ValuesIn(testing::LiveTargets()),
                         testing::LiveTargetName);

}  // namespace
}  // namespace vardocket
