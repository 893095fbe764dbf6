/*
 * Writes each record's result as a CRLF-terminated CSV line after a header. It also composes the
 * single-line failure message for standard error. Both strip trailing line ends from the message
 * before escaping non-UTF-8 bytes.
 */
#include "import/results/report_writer.h"

#include "import/results/utf8_text.h"

namespace vardocket {
namespace {

std::string_view WithoutTrailingLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string QuoteCsvField(std::string_view field) {
  // Fields without a comma, quote, CR or LF pass unchanged. Otherwise each quote is doubled, e.g.
  // a"b becomes "a""b".
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// The header is written at construction, so it precedes every record line.
ReportWriter::ReportWriter(std::ostream& out) : out(out) { out << "record,outcome,message\r\n"; }

void ReportWriter::Write(const RecordResult& result) {
  out << result.recordNumber << ',' << QuoteCsvField(RecordOutcomeName(result.outcome)) << ','
       << QuoteCsvField(EscapeNonUtf8(WithoutTrailingLineEnds(result.message))) << "\r\n";
}

bool ReportWriter::Flush() {
  out.flush();
  return static_cast<bool>(out);
}

std::string ComposeFailureLine(const RecordResult& result) {
  std::string line = "record " + std::to_string(result.recordNumber) + " (line " +
                     std::to_string(result.firstLine) + "): ";
  const std::string message = EscapeNonUtf8(WithoutTrailingLineEnds(result.message));
  bool inLineEnd = false;
  for (char c : message) {
    const bool isLineEnd = c == '\r' || c == '\n';
    // Each run of CR and LF characters, such as one CR LF pair, becomes a single space. Trailing
    // runs were already stripped, so none adds a space at the end.
    if (isLineEnd && !inLineEnd) line += ' ';
    if (!isLineEnd) line += c;
    inLineEnd = isLineEnd;
  }
  line += '\n';
  return line;
}

}  // namespace vardocket
