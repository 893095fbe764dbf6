// Imports an import file into an SQLite database as vardocket-import would,
// with each batch written either through the SQLite library
// (RegisterTogetherThroughLibrary) or through the ODBC connection's batch
// form (RegisterTogether): the file read by the import's own reader, the
// same batches, the same choice of order. It prints the records registered
// and already registered, and nothing else: bench_sqlite_library.py times it.
//
// Usage: bench_sqlite_library_driver library|odbc CONNECTION_STRING IMPORT_FILE [BATCH_SIZE]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "attachment/batch_registration.h"
#include "attachment/library_batch_registration.h"
#include "database/ado_database.h"
#include "database/sqlite_library/sqlite_library_connection.h"
#include "import/records/import_record_reader.h"
#include "import/records/record_request.h"

using namespace vardocket;

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: bench_sqlite_library_driver library|odbc CONNECTION_STRING IMPORT_FILE [BATCH]");
  const bool throughLibrary = std::string(argv[1]) == "library";
  const std::size_t batchSize = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 5000;
  CADODatabase database;
  database.SetConnectionString(argv[2]);
  if (!database.Open()) return Fail(database.GetLastErrorString());
  const BatchForm form = PrepareSessionForBatches(database);
  const bool unique = FileNamesAreUnique(database);
  std::unique_ptr<SqliteLibraryConnection> library;
  std::unique_ptr<LibraryBatchStatements> statements;
  if (throughLibrary) {
    const std::optional<SqliteDatabaseFile> file = FindOdbcDatabaseFile(database);
    if (!file) return Fail("no database file");
    std::string whyNot;
    library = OpenSqliteLibrary(*file, 30, whyNot);
    if (!library) return Fail(whyNot);
    statements = std::make_unique<LibraryBatchStatements>(*library, database.GetProduct());
  }

  std::ifstream input(argv[3], std::ios::binary);
  ImportRecordReader reader(input);
  BatchOrder order = unique ? BatchOrder::kInsertFirst : BatchOrder::kNamesFirst;
  std::size_t registered = 0;
  std::size_t already = 0;
  std::vector<AttachmentRequest> batch;
  auto flush = [&]() -> bool {
    if (batch.empty()) return true;
    const TogetherAttempt attempt = throughLibrary
                                        ? RegisterTogetherThroughLibrary(database, *statements, batch, order)
                                        : RegisterTogether(database, batch, form, order);
    if (unique) order = attempt.metRegisteredFile ? BatchOrder::kNamesFirst : BatchOrder::kInsertFirst;
    if (!attempt.outcomes) return false;
    for (RegistrationOutcome outcome : *attempt.outcomes) {
      ++(outcome == RegistrationOutcome::kRegistered ? registered : already);
    }
    batch.clear();
    return true;
  };
  ImportRecord record;
  while (reader.Next(record) == CsvReadStatus::kRecord) {
    RecordConversion conversion = ConvertRecordToRequest(record.csv, false);
    if (!conversion.converted) return Fail("record " + std::to_string(record.number) + ": " + conversion.failure);
    batch.push_back(std::move(conversion.request));
    if (batch.size() == batchSize && !flush()) break;
  }
  if (!batch.empty() && !flush()) return Fail("a batch did not go together: " + database.GetLastErrorString());
  std::printf("%zu registered, %zu already registered\n", registered, already);
  return 0;
}
