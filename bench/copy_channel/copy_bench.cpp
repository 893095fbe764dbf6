// Drives the bulk import's COPY channel alone, as the import would: one
// ODBC connection and one libpq session proved to reach the same table,
// then the records of an import file (FirmCode,DocType,DocNumber,FileName,
// UserName,Description,LineNumber; a header line; no quoted fields) in
// batches, each registered by COPY, insert first until a batch meets a
// registered file and names first after that, as the import orders them.
// Prints the counts of each outcome; bench/copy_channel.py times it.
//
// Usage: copy_bench ODBC_CONNECTION_STRING IMPORT_FILE [BATCH_SIZE]
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "attachment/copy/copy_registration.h"
#include "database/ado_database.h"
#include "database/libpq/libpq_session.h"
#include "database/libpq/same_database.h"

namespace {

// The fields of a line split at commas, read without the stream
// machinery, whose cost would be the driver's rather than the channel's.
bool ReadRequest(std::string_view line, vardocket::AttachmentRequest& request) {
  std::string_view fields[7];
  std::size_t count = 0;
  for (std::size_t start = 0; count < 7; ++count) {
    const std::size_t comma = line.find(',', start);
    fields[count] = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (comma == std::string_view::npos) {
      ++count;
      break;
    }
    start = comma + 1;
  }
  if (count != 7) return false;
  auto number = [](std::string_view text) {
    std::int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  };
  request.firmCode = number(fields[0]);
  request.docType = number(fields[1]);
  request.docNumber = fields[2];
  request.fileName = fields[3];
  request.userName = fields[4];
  request.description = fields[5];
  request.lineNumber = number(fields[6]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vardocket;
  if (argc < 3) {
    std::cerr << "usage: copy_bench ODBC_CONNECTION_STRING IMPORT_FILE [BATCH_SIZE]\n";
    return 2;
  }
  const std::string connection = argv[1];
  const std::size_t batchSize = argc > 3 ? std::stoul(argv[3]) : 5000;
  CADODatabase odbc;
  odbc.SetConnectionString(connection);
  if (!odbc.Open()) {
    std::cerr << odbc.GetLastErrorString();
    return 1;
  }
  libpq::Session session;
  if (!session.Open(connection, {})) {
    std::cerr << session.LastError().description << "\n";
    return 1;
  }
  if (const auto reason = libpq::ProveSameDatabase(odbc, session)) {
    std::cerr << *reason << "\n";
    return 1;
  }
  std::ifstream input(argv[2]);
  std::string line;
  std::getline(input, line);  // the header
  std::vector<AttachmentRequest> batch;
  std::size_t registered = 0;
  std::size_t already = 0;
  BatchOrder order = BatchOrder::kInsertFirst;
  auto flush = [&] {
    if (batch.empty()) return true;
    const TogetherAttempt attempt = RegisterTogetherByCopy(session, batch, order);
    order = attempt.metRegisteredFile ? BatchOrder::kNamesFirst : BatchOrder::kInsertFirst;
    if (!attempt.outcomes) {
      std::cerr << "batch not done: " << attempt.outcomes.Error().errorText << "\n";
      return false;
    }
    for (const RegistrationOutcome outcome : *attempt.outcomes) {
      (outcome == RegistrationOutcome::kRegistered ? registered : already) += 1;
    }
    batch.clear();
    return true;
  };
  while (std::getline(input, line)) {
    AttachmentRequest request;
    if (!ReadRequest(line, request)) continue;
    batch.push_back(std::move(request));
    if (batch.size() == batchSize && !flush()) return 1;
  }
  if (!flush()) return 1;
  std::cout << registered << " registered, " << already << " already registered\n";
  return 0;
}
