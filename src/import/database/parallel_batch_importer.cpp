/*
 * Splits each batch among the job importers by a hash of each request's loose file-name key, so
 * that names a table would take for one always meet on one connection. Every job with a non-empty
 * share runs at the same time, job 0 on the calling thread and the others on threads of their own.
 * The results are then put back in the batch's own order.
 */
#include "import/database/parallel_batch_importer.h"

#include <functional>
#include <thread>

#include "attachment/batch_names.h"

namespace vardocket {

std::size_t JobForFileName(const std::string& fileName, std::size_t jobs) {
  // Names that a table folding ASCII case or trailing spaces takes for one
  // go to one connection too, which then finds the later ones registered.
  return std::hash<std::string>{}(LooseFileNameKey(fileName)) % jobs;
}

ParallelBatchImporter::ParallelBatchImporter(std::vector<AttachmentBatchImporter*> jobs)
    : jobs(std::move(jobs)) {}

BatchAnswer ParallelBatchImporter::ImportBatch(std::span<const AttachmentRequest> requests) {
  // The borrowed span is copied so that the requests can be moved into the jobs' shares.
  return ImportOwnedBatch(std::vector<AttachmentRequest>(requests.begin(), requests.end()));
}

BatchAnswer ParallelBatchImporter::ImportOwnedBatch(std::vector<AttachmentRequest>&& requests) {
  const std::size_t jobCount = jobs.size();
  std::vector<std::vector<AttachmentRequest>> shares(jobCount);
  // Where each request of the batch went: its job and its place there.
  std::vector<std::pair<std::size_t, std::size_t>> places;
  places.reserve(requests.size());
  for (AttachmentRequest& request : requests) {
    // For example, requests A, B and C going to jobs 1, 0 and 1 record the places (1,0), (0,0) and
    // (1,1).
    const std::size_t job = JobForFileName(request.fileName, jobCount);
    places.emplace_back(job, shares[job].size());
    shares[job].push_back(std::move(request));
  }
  requests.clear();
  std::vector<BatchAnswer> answers(jobCount);
  {
    // The jthreads join when this block ends, so every job's answer is written before it is read
    // below.
    std::vector<std::jthread> workers;
    for (std::size_t job = 1; job < jobCount; ++job) {
      if (shares[job].empty()) continue;
      workers.emplace_back([&, job] { answers[job] = jobs[job]->ImportBatch(shares[job]); });
    }
    if (!shares[0].empty()) answers[0] = jobs[0]->ImportBatch(shares[0]);
  }
  BatchAnswer answer;
  answer.results.reserve(requests.size());
  for (const auto& [job, place] : places) {
    // A job that returned fewer results than it was given leaves its missing places failed instead
    // of reading past its results.
    if (place < answers[job].results.size()) {
      answer.results.push_back(std::move(answers[job].results[place]));
    } else {
      answer.results.push_back({RecordOutcome::kFailed, "no result from the database layer"});
    }
  }
  // Only the first stop message, in job order, is kept.
  for (BatchAnswer& jobAnswer : answers) {
    if (jobAnswer.stopMessage && !answer.stopMessage) answer.stopMessage = std::move(jobAnswer.stopMessage);
  }
  return answer;
}

}  // namespace vardocket
