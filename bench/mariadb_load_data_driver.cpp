// A prototype, for measuring only: a MariaDB batch's new rows sent by LOAD
// DATA LOCAL INFILE through the MariaDB ODBC driver, against the import's
// rows bound as arrays (RegisterTogether). Each batch keeps the import's
// rule: in one transaction, inserted first while no file of the run was
// found, the names looked up first after that; a LOAD that did not store
// exactly its rows, or left a warning (the server turns a duplicate or a text
// too long into a warning for LOCAL files, rather than an error), is rolled
// back and the batch goes names first, then one by one. The batch's rows go
// through a temporary file that is removed at once after the LOAD.
//
// Usage: bench_mariadb_load_data_driver rows|load CONNECTION_STRING IMPORT_FILE [BATCH_SIZE]
// Prints the records registered, already registered and done one by one.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "attachment/attachment_statements.h"
#include "attachment/batch_registration.h"
#include "attachment/register_attachment.h"
#include "database/ado_database.h"
#include "database/ado_recordset.h"
#include "import/records/import_record_reader.h"
#include "import/records/record_request.h"

using namespace vardocket;

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

// `text` as a field of LOAD DATA's default format: tab between fields,
// newline after the row, backslash escaping.
void AppendField(std::string& line, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '\t': line += "\\t"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\0': line += "\\0"; break;
      default: line += c;
    }
  }
}

std::string QueryOne(CADODatabase& database, const std::string& sql) {
  CADORecordset rows(database);
  std::string value;
  if (rows.Open(sql, CADORecordset::kQuery) && !rows.IsEOF()) rows.GetFieldValue(0, value);
  return value;
}

class LoadDataBatches {
 public:
  explicit LoadDataBatches(CADODatabase& database) : database(database) {}

  // Registers `batch`; false when it has to go one by one.
  bool Register(const std::vector<AttachmentRequest>& batch, std::vector<RegistrationOutcome>& outcomes) {
    if (insertFirst && Attempt(batch, false, outcomes)) return true;
    insertFirst = false;
    return Attempt(batch, true, outcomes);
  }

 private:
  bool Attempt(const std::vector<AttachmentRequest>& batch, bool namesFirst,
               std::vector<RegistrationOutcome>& outcomes) {
    if (!database.BeginTrans()) return false;
    std::vector<const AttachmentRequest*> all;
    for (const AttachmentRequest& request : batch) all.push_back(&request);
    std::vector<std::string> found;
    if (namesFirst) {
      const ComposedStatement query = ComposeJsonRegisteredNamesQuery(all);
      CADORecordset rows(database);
      if (!rows.Open(query.executedText, CADORecordset::kQuery, query.parameters)) return Abandon();
      for (std::string name; !rows.IsEOF(); rows.MoveNext()) {
        if (rows.GetFieldValue(0, name)) found.push_back(name);
      }
      rows.Close();
    }
    std::sort(found.begin(), found.end());
    std::vector<const AttachmentRequest*> added;
    std::vector<std::string> seen;
    outcomes.assign(batch.size(), RegistrationOutcome::kAlreadyRegistered);
    std::string file;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const AttachmentRequest& request = batch[i];
      if (std::binary_search(found.begin(), found.end(), request.fileName)) continue;
      seen.push_back(request.fileName);
      added.push_back(&request);
      outcomes[i] = RegistrationOutcome::kRegistered;
    }
    {
      // Names twice in the batch: the first is the new one.
      std::vector<std::string> sorted = seen;
      std::sort(sorted.begin(), sorted.end());
      if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return Abandon();
    }
    if (added.empty()) return database.CommitTrans();
    // In the order of their file names, as the arrays form inserts them.
    std::sort(added.begin(), added.end(), [](const AttachmentRequest* a, const AttachmentRequest* b) {
      return a->fileName < b->fileName;
    });
    for (const AttachmentRequest* request : added) {
      file += std::to_string(request->firmCode);
      file += '\t';
      file += std::to_string(request->docType);
      file += '\t';
      AppendField(file, ComposeEntityCode(request->docType, request->docNumber, request->lineNumber));
      file += '\t';
      AppendField(file, request->fileName);
      file += '\t';
      AppendField(file, request->userName);
      file += '\t';
      AppendField(file, request->description);
      file += '\n';
    }
    char path[] = "/tmp/vardocket-batch-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0) return Abandon();
    const bool written = write(descriptor, file.data(), file.size()) == static_cast<ssize_t>(file.size());
    close(descriptor);
    const std::string load = std::string("LOAD DATA LOCAL INFILE '") + path +
                             "' INTO TABLE DOCUMENTS_MNG CHARACTER SET utf8mb4 "
                             "(FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, RMRK) "
                             "SET LAST_UPD_DATE = SYSDATE()";
    const bool loaded = written && database.Execute(load);
    unlink(path);
    if (!loaded) {
      lastError = database.GetLastErrorString();
      return Abandon();
    }
    const int stored = database.GetRecordsAffected();
    const std::string warnings = QueryOne(database, "SELECT @@warning_count");
    if (stored != static_cast<int>(added.size()) || warnings != "0") {
      lastError = "stored " + std::to_string(stored) + " of " + std::to_string(added.size()) + ", warnings " +
                  warnings;
      return Abandon();
    }
    return database.CommitTrans();
  }

  bool Abandon() {
    database.RollbackTrans();
    return false;
  }

  CADODatabase& database;
  bool insertFirst = true;

 public:
  std::string lastError;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: bench_mariadb_load_data_driver rows|load CONNECTION_STRING IMPORT_FILE [BATCH]");
  const bool loadData = std::string(argv[1]) == "load";
  const std::size_t batchSize = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 5000;
  CADODatabase database;
  database.SetConnectionString(argv[2]);
  if (!database.Open()) return Fail(database.GetLastErrorString());
  const BatchForm form = PrepareSessionForBatches(database);
  BatchOrder order = FileNamesAreUnique(database) ? BatchOrder::kInsertFirst : BatchOrder::kNamesFirst;
  LoadDataBatches loader(database);
  std::ifstream input(argv[3], std::ios::binary);
  ImportRecordReader reader(input);
  std::size_t registered = 0;
  std::size_t already = 0;
  std::size_t oneByOne = 0;
  std::vector<AttachmentRequest> batch;
  auto flush = [&] {
    if (batch.empty()) return;
    std::vector<RegistrationOutcome> outcomes;
    bool done = false;
    if (loadData) {
      done = loader.Register(batch, outcomes);
    } else {
      TogetherAttempt attempt = RegisterTogether(database, batch, form, order);
      order = attempt.metRegisteredFile ? BatchOrder::kNamesFirst : BatchOrder::kInsertFirst;
      done = attempt.verdict == TogetherAttempt::Verdict::kDone;
      outcomes = std::move(attempt.outcomes);
    }
    if (!done) {
      outcomes.clear();
      for (const AttachmentRequest& request : batch) {
        ++oneByOne;
        outcomes.push_back(ApplyRegistrationRule(database, request).outcome);
      }
    }
    for (RegistrationOutcome outcome : outcomes) {
      if (outcome == RegistrationOutcome::kRegistered) ++registered;
      if (outcome == RegistrationOutcome::kAlreadyRegistered) ++already;
    }
    batch.clear();
  };
  ImportRecord record;
  while (reader.Next(record) == CsvReadStatus::kRecord) {
    RecordConversion conversion = ConvertRecordToRequest(record.csv, false);
    if (!conversion.converted) return Fail("record " + std::to_string(record.number) + ": " + conversion.failure);
    batch.push_back(std::move(conversion.request));
    if (batch.size() == batchSize) flush();
  }
  flush();
  std::printf("%zu registered, %zu already registered, %zu one by one\n", registered, already, oneByOne);
  if (!loader.lastError.empty()) std::fprintf(stderr, "last LOAD refused: %s\n", loader.lastError.c_str());
  return 0;
}
