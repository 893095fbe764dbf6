/*
 * Numbers data records over the CSV reader and skips one header. Only the first record read can
 * qualify, and the record after it is read in the same call, so the header never reaches the
 * caller.
 */
#include "import/records/import_record_reader.h"

#include "import/records/number_field.h"

namespace vardocket {
namespace {

// A damaged first record is reported, never skipped silently as a header.
bool IsHeader(const CsvRecord& record) {
  return record.problem == CsvRecordProblem::kNone && !record.fields.empty() &&
         !StartsWithDecimalNumber(record.fields.front());
}

}  // namespace

ImportRecordReader::ImportRecordReader(std::istream& input, CsvReaderLimits limits) : reader(input, limits) {}

CsvReadStatus ImportRecordReader::Next(ImportRecord& record) {
  CsvReadStatus status = reader.Next(record.csv);
  if (status == CsvReadStatus::kRecord && recordsRead == 0 && !skippedHeader && IsHeader(record.csv)) {
    skippedHeader = true;
    headerLine = record.csv.firstLine;
    for (const std::string& field : record.csv.fields) {
      // No comma goes before the first field, even when that field is empty.
      if (!headerText.empty() || &field != &record.csv.fields.front()) headerText += ',';
      headerText += field;
    }
    status = reader.Next(record.csv);
  }
  if (status == CsvReadStatus::kRecord) record.number = ++recordsRead;
  return status;
}

}  // namespace vardocket
