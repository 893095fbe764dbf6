/*
 * Wraps a CSV reader, numbering the records it returns from 1 and skipping at most one header. A
 * record is skipped as a header only if it is the first record, is undamaged and has a first field
 * that does not start with a decimal number.
 */
#include "import/import_record_reader.h"

#include "import/number_field.h"

namespace vardocket {
namespace {

// A damaged first record is reported, never skipped silently as a header.
bool IsHeader(const CsvRecord& record) {
  return record.problem == CsvRecordProblem::kNone && !record.fields.empty() &&
         !StartsWithDecimalNumber(record.fields.front());
}

}  // namespace

ImportRecordReader::ImportRecordReader(std::istream& input, CsvReaderLimits limits) : reader_(input, limits) {}

CsvReadStatus ImportRecordReader::Next(ImportRecord& record) {
  CsvReadStatus status = reader_.Next(record.csv);
  // The header check applies only before any record is numbered. The record after a skipped header
  // then becomes number 1.
  if (status == CsvReadStatus::kRecord && recordsRead_ == 0 && !skippedHeader_ && IsHeader(record.csv)) {
    skippedHeader_ = true;
    status = reader_.Next(record.csv);
  }
  // Only returned records are counted, so a skipped header takes no number.
  if (status == CsvReadStatus::kRecord) record.number = ++recordsRead_;
  return status;
}

}  // namespace vardocket
