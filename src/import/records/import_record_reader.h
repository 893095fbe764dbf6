// The data records of an import file, numbered. A first record whose first
// field holds no number at its start (StartsWithDecimalNumber) is a header
// and is skipped; every other record is a data record, counted from 1, the
// damaged ones included, so that a record number always names the same
// record of the file.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "import/records/csv_record_reader.h"

namespace vardocket {

struct ImportRecord {
  // 1-based among the data records.
  std::uint64_t number = 0;
  CsvRecord csv;
};

class ImportRecordReader {
 public:
  // REQUIRES: `input` outlives the reader.
  explicit ImportRecordReader(std::istream& input, CsvReaderLimits limits = {});

  // As CsvRecordReader::Next, for data records only.
  CsvReadStatus Next(ImportRecord& record);

  bool SkippedHeader() const { return skippedHeader; }
  // The record taken as the header: its fields joined by commas, and the
  // line it started on; for telling the user what was not imported.
  const std::string& HeaderText() const { return headerText; }
  std::uint64_t HeaderLine() const { return headerLine; }
  std::uint64_t BytesConsumed() const { return reader.BytesConsumed(); }

 private:
  CsvRecordReader reader;
  std::uint64_t recordsRead = 0;
  bool skippedHeader = false;
  std::string headerText;
  std::uint64_t headerLine = 0;
};

}  // namespace vardocket
