// Which connection takes a file name under --jobs.
#include <gtest/gtest.h>

#include <string>

#include "import/parallel_batch_importer.h"

namespace vardocket {
namespace {

// Names that a table folding ASCII case or trailing spaces takes for one go
// to the same connection, which then sees the first registered before the
// next; other names spread over the connections.
TEST(JobForFileName, LookAlikesShareAConnection) {
  const std::pair<std::string, std::string> lookAlikes[] = {
      {"scan.pdf", "SCAN.PDF"}, {"scan.pdf", "scan.pdf  "}, {"Scan-7.pdf", "sCAN-7.PDF "}};
  for (std::size_t jobs = 2; jobs <= 8; ++jobs) {
    for (const auto& [first, second] : lookAlikes) {
      EXPECT_EQ(JobForFileName(first, jobs), JobForFileName(second, jobs)) << first << " / " << second;
    }
  }
  bool spread = false;
  for (int i = 1; i < 20 && !spread; ++i) {
    spread = JobForFileName("f" + std::to_string(i), 4) != JobForFileName("f0", 4);
  }
  EXPECT_TRUE(spread);
}

}  // namespace
}  // namespace vardocket
