// A batch's rows in COPY's text form: each value means itself, whatever
// bytes it holds.
#include "attachment/copy/copy_registration.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardocket {
namespace {

// Every chunk StreamCopyRows gives, in one text.
std::string RowsOf(std::span<const AttachmentRequest* const> requests, std::string_view sysdate) {
  std::string rows;
  EXPECT_TRUE(StreamCopyRows(requests, sysdate, [&rows](std::string_view chunk) {
    rows += chunk;
    return true;
  }));
  return rows;
}

TEST(CopyRowsTest, EscapesWhatCopyWouldReadAsSyntaxAndNothingElse) {
  struct Case {
    std::string text;
    std::string field;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain.pdf", "plain.pdf"},
      {"a\\b", "a\\\\b"},
      {"\\N", "\\\\N"},
      {"tab\there", "tab\\there"},
      {"line\nend\r", "line\\nend\\r"},
      {"a\"b'c,{x}", "a\"b'c,{x}"},
      {"\xF0\x9F\x98\x80 caf\xC3\xA9", "\xF0\x9F\x98\x80 caf\xC3\xA9"},
      {"ctl\x01\x1f", "ctl\x01\x1f"},
  };
  for (const Case& c : cases) {
    AttachmentRequest request;
    request.firmCode = -4;
    request.docType = 323;
    request.docNumber = "12345";
    request.lineNumber = 7;
    request.fileName = c.text;
    request.userName = c.text;
    request.description = c.text;
    const AttachmentRequest* rows[] = {&request};
    EXPECT_EQ(RowsOf(rows, "2026-12-13 22:35:29"),
              "-4\t323\t0000123450007\t" + c.field + "\t" + c.field + "\t2026-12-13 22:35:29\t" + c.field + "\n")
        << "text: " << c.text;
  }
}

TEST(CopyRowsTest, WritesOneLinePerRequestInTheGivenOrder) {
  AttachmentRequest first;
  first.docType = 1;
  first.docNumber = "d1";
  first.fileName = "b";
  AttachmentRequest second = first;
  second.fileName = "a";
  const AttachmentRequest* rows[] = {&first, &second};
  EXPECT_EQ(RowsOf(rows, "T"), "0\t1\td1\tb\t\tT\t\n0\t1\td1\ta\t\tT\t\n");
}

// The rows go to the server in chunks as they are made: each chunk whole
// rows, together the same text, and nothing more after a refused chunk.
TEST(CopyRowsTest, GivesTheRowsInChunksOfWholeRows) {
  std::vector<AttachmentRequest> requests(5000);
  std::vector<const AttachmentRequest*> rows;
  std::string expected;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    requests[i].docType = 17;
    requests[i].docNumber = std::to_string(i);
    requests[i].fileName = "scan-" + std::to_string(i) + ".pdf";
    rows.push_back(&requests[i]);
    expected += "0\t17\t" + std::to_string(i) + "\tscan-" + std::to_string(i) + ".pdf\t\tT\t\n";
  }
  std::vector<std::string> chunks;
  EXPECT_TRUE(StreamCopyRows(rows, "T", [&chunks](std::string_view chunk) {
    chunks.emplace_back(chunk);
    return true;
  }));
  ASSERT_GT(chunks.size(), 1u);
  std::string joined;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].back(), '\n') << "chunk " << i;
    if (i + 1 < chunks.size()) {
      EXPECT_GE(chunks[i].size(), kCopyChunkBytes) << "chunk " << i;
    }
    joined += chunks[i];
  }
  EXPECT_EQ(joined, expected);
  int calls = 0;
  EXPECT_FALSE(StreamCopyRows(rows, "T", [&calls](std::string_view) { return ++calls > 1; }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vardocket
