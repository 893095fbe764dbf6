// Which connection takes a file name under --jobs, and how the jobs'
// answers are put back together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "import/database/parallel_batch_importer.h"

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

// A job that answers each request with its file name as the message, and
// optionally stops after its first batch.
class EchoJob final : public AttachmentBatchImporter {
 public:
  explicit EchoJob(std::optional<std::string> stop = std::nullopt) : stop(std::move(stop)) {}
  BatchAnswer ImportBatch(std::span<const AttachmentRequest> requests) override {
    BatchAnswer answer;
    for (const AttachmentRequest& request : requests) answer.results.push_back({RecordOutcome::kRegistered, request.fileName});
    answer.stopMessage = stop;
    return answer;
  }

 private:
  std::optional<std::string> stop;
};

std::vector<AttachmentRequest> Named(int count) {
  std::vector<AttachmentRequest> requests(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) requests[static_cast<std::size_t>(i)].fileName = "f" + std::to_string(i) + ".pdf";
  return requests;
}

TEST(ParallelBatchImporterTest, AnswersComeBackInRecordOrderWhicheverJobDidThem) {
  EchoJob first, second, third;
  ParallelBatchImporter importer({&first, &second, &third});
  const std::vector<AttachmentRequest> requests = Named(40);
  const BatchAnswer answer = importer.ImportBatch(requests);
  ASSERT_EQ(answer.results.size(), requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(answer.results[i].message, requests[i].fileName);
  EXPECT_FALSE(answer.stopMessage);
}

TEST(ParallelBatchImporterTest, AJobThatStopsStopsTheRunWithItsMessage) {
  const std::vector<AttachmentRequest> requests = Named(40);
  for (std::size_t stopping = 0; stopping < 3; ++stopping) {
    std::vector<EchoJob> jobs(3);
    jobs[stopping] = EchoJob("The connection to the database was lost\n");
    ParallelBatchImporter importer({&jobs[0], &jobs[1], &jobs[2]});
    const BatchAnswer answer = importer.ImportBatch(requests);
    ASSERT_TRUE(answer.stopMessage) << "job " << stopping;
    EXPECT_EQ(*answer.stopMessage, "The connection to the database was lost\n");
  }
}

}  // namespace
}  // namespace vardocket
