// Where the outcome of each record is told: the --report file (CSV, one line
// per record: record number, outcome, message), or else, for failures only,
// a line on standard error.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "import/results/import_outcome.h"

namespace vardocket {

// `field` as an RFC 4180 field: as it stands, or in double quotes with its
// quotes doubled when it holds a comma, a quote, CR or LF.
std::string QuoteCsvField(std::string_view field);

// Writes the report: the header line "record,outcome,message", then one line
// per record, CR LF after each as RFC 4180 has it. The message loses the line
// ends at its end (messages of the tool are complete texts that end in one);
// line ends inside it stay, quoted. The report is UTF-8: bytes of a message
// that are no UTF-8 character are written as \xHH (EscapeNonUtf8).
class ReportWriter {
 public:
  // REQUIRES: `out` outlives the writer; opened in binary mode, so that
  // CR LF is written as it stands on every system.
  explicit ReportWriter(std::ostream& out);

  void Write(const RecordResult& result);

  // Hands what was written on to the stream's destination; false once
  // anything written could not be (the stream failed), now or before.
  bool Flush();

 private:
  std::ostream& out;
};

// The line for standard error about one failed record, line end included:
//   "record 17 (line 18): FirmCode is not a number: \"x\"\n"
// Line ends inside the message become single spaces, so that each failure
// stays one line; bytes that are no UTF-8 character are escaped as above.
std::string ComposeFailureLine(const RecordResult& result);

}  // namespace vardocket
