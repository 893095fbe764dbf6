#include "import/csv_record_reader.h"

#include <algorithm>

namespace vardocket {
namespace {

enum class FieldState {
  kStart,          // nothing of the field read yet
  kUnquoted,       // inside a field that did not start with a quote
  kQuoted,         // inside quotes
  kQuoteInQuoted,  // a quote inside quotes: doubled, or the closing one
  kAfterQuoted,    // after the closing quote
};

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkSize = 3;

bool IsUnquotedSpecial(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }
bool IsQuotedSpecial(char c) { return c == '"' || c == '\r' || c == '\n'; }

}  // namespace

CsvRecordReader::CsvRecordReader(std::istream& input, CsvReaderLimits limits)
    : input(input), limits(limits), buffer(std::max(limits.chunkBytes, kByteOrderMarkSize)) {}

bool CsvRecordReader::Fill() {
  if (failed) return false;
  chunkStart += end;
  pos = 0;
  end = 0;
  // read() keeps going until the chunk is full or the input ends, so the
  // first chunk holds the whole byte-order mark whenever the input has one.
  input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  end = static_cast<std::size_t>(input.gcount());
  if (input.bad()) failed = true;
  return end > 0;
}

void CsvRecordReader::SkipByteOrderMark() {
  byteOrderMarkChecked = true;
  if (pos == end && !Fill()) return;
  if (end - pos >= kByteOrderMarkSize && std::equal(kByteOrderMark, kByteOrderMark + kByteOrderMarkSize,
                                                      buffer.begin() + static_cast<std::ptrdiff_t>(pos))) {
    pos += kByteOrderMarkSize;
  }
}

void CsvRecordReader::StartField(CsvRecord& record) {
  if (fieldsUsed > 0) ++recordBytes;  // the separator counts towards the limit
  if (recordBytes > limits.maxRecordBytes) {
    NoteProblem(record, CsvRecordProblem::kTooLong, line);
    return;
  }
  if (fieldsUsed < record.fields.size()) {
    record.fields[fieldsUsed].clear();
  } else {
    record.fields.emplace_back();
  }
  ++fieldsUsed;
}

void CsvRecordReader::Append(CsvRecord& record, const char* data, std::size_t size) {
  if (size == 0) return;
  recordBytes += size;
  if (recordBytes > limits.maxRecordBytes) {
    NoteProblem(record, CsvRecordProblem::kTooLong, line);
    return;
  }
  record.fields[fieldsUsed - 1].append(data, size);
}

void CsvRecordReader::NoteProblem(CsvRecord& record, CsvRecordProblem problem, std::uint64_t problemLine) {
  if (record.problem != CsvRecordProblem::kNone) return;  // the first problem is the one to fix
  record.problem = problem;
  record.problemLine = problemLine;
}

void CsvRecordReader::EndLine(char lineEnd) {
  ++pos;
  ++line;
  skipLineFeed = lineEnd == '\r';
}

CsvReadStatus CsvRecordReader::Next(CsvRecord& record) {
  if (!byteOrderMarkChecked) SkipByteOrderMark();
  record.problem = CsvRecordProblem::kNone;
  record.problemLine = 0;
  fieldsUsed = 0;
  recordBytes = 0;
  bool inRecord = false;
  FieldState state = FieldState::kStart;
  std::uint64_t quoteLine = 0;

  auto finish = [&] {
    record.fields.resize(fieldsUsed);
    return CsvReadStatus::kRecord;
  };

  for (;;) {
    if (pos == end && !Fill()) {
      if (failed) return CsvReadStatus::kInputError;
      if (!inRecord) return CsvReadStatus::kEndOfInput;
      if (state == FieldState::kQuoted) {
        // The more useful message wins over a limit the runaway field hit.
        record.problem = CsvRecordProblem::kUnterminatedQuote;
        record.problemLine = quoteLine;
      }
      return finish();
    }
    char c = buffer[pos];
    if (skipLineFeed) {
      skipLineFeed = false;
      if (c == '\n') {
        ++pos;
        continue;
      }
    }
    if (!inRecord) {
      if (c == '\r' || c == '\n') {
        EndLine(c);
        continue;
      }
      inRecord = true;
      record.firstLine = line;
      StartField(record);
    }

    switch (state) {
      case FieldState::kStart:
        if (c == '"') {
          state = FieldState::kQuoted;
          quoteLine = line;
          afterQuotedCarriageReturn = false;
          ++pos;
          break;
        }
        state = FieldState::kUnquoted;
        [[fallthrough]];
      case FieldState::kUnquoted: {
        const std::size_t runEnd = static_cast<std::size_t>(
            std::find_if(buffer.begin() + static_cast<std::ptrdiff_t>(pos),
                         buffer.begin() + static_cast<std::ptrdiff_t>(end), IsUnquotedSpecial) -
            buffer.begin());
        Append(record, buffer.data() + pos, runEnd - pos);
        pos = runEnd;
        if (pos == end) break;
        c = buffer[pos];
        if (c == ',') {
          ++pos;
          StartField(record);
          state = FieldState::kStart;
        } else if (c == '"') {
          NoteProblem(record, CsvRecordProblem::kQuoteInUnquotedField, line);
          Append(record, &c, 1);
          ++pos;
        } else {
          EndLine(c);
          return finish();
        }
        break;
      }
      case FieldState::kQuoted: {
        const std::size_t runEnd = static_cast<std::size_t>(
            std::find_if(buffer.begin() + static_cast<std::ptrdiff_t>(pos),
                         buffer.begin() + static_cast<std::ptrdiff_t>(end), IsQuotedSpecial) -
            buffer.begin());
        if (runEnd > pos) afterQuotedCarriageReturn = false;
        Append(record, buffer.data() + pos, runEnd - pos);
        pos = runEnd;
        if (pos == end) break;
        c = buffer[pos];
        ++pos;
        if (c == '"') {
          state = FieldState::kQuoteInQuoted;
          break;
        }
        // A line end inside quotes is data; it still counts as a line for
        // the line numbers in messages (CR LF once).
        Append(record, &c, 1);
        if (c == '\r' || !afterQuotedCarriageReturn) ++line;
        afterQuotedCarriageReturn = c == '\r';
        break;
      }
      case FieldState::kQuoteInQuoted:
        if (c == '"') {
          Append(record, &c, 1);
          afterQuotedCarriageReturn = false;
          ++pos;
          state = FieldState::kQuoted;
          break;
        }
        state = FieldState::kAfterQuoted;
        [[fallthrough]];
      case FieldState::kAfterQuoted:
        if (c == ',') {
          ++pos;
          StartField(record);
          state = FieldState::kStart;
        } else if (c == '\r' || c == '\n') {
          EndLine(c);
          return finish();
        } else {
          // Taken as it stands, so the record still ends where it should.
          NoteProblem(record, CsvRecordProblem::kTextAfterClosingQuote, line);
          state = FieldState::kUnquoted;
        }
        break;
    }
  }
}

}  // namespace vardocket
