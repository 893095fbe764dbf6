/*
 * Parses CSV as a state machine over a fixed buffer. Next resets the record's state, then hands
 * each byte at pos to Step, whose handlers take whole runs of plain bytes at once through RunEnd
 * and refill through Fill when the chunk runs dry. The field state, the line count and a pending
 * LF after a CR outlive a chunk, so a field or a CR LF may straddle two chunks. A malformed record
 * keeps only its first problem and is read on to its end.
 */
#include "import/records/csv_record_reader.h"

#include <algorithm>

namespace vardocket {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkSize = 3;

bool IsUnquotedSpecial(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }
bool IsQuotedSpecial(char c) { return c == '"' || c == '\r' || c == '\n'; }

}  // namespace

CsvRecordReader::CsvRecordReader(std::istream& input, CsvReaderLimits limits)
    : input(input), limits(limits), buffer(std::max(limits.chunkBytes, kByteOrderMarkSize)) {}

bool CsvRecordReader::Fill() {
  if (failed) return false;
  // Advancing chunkStart by the spent chunk keeps BytesConsumed equal to chunkStart + pos after
  // each refill.
  chunkStart += end;
  pos = 0;
  end = 0;
  // read() keeps going until the chunk is full or the input ends, so the
  // first chunk holds the whole byte-order mark whenever the input has one.
  input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  end = static_cast<std::size_t>(input.gcount());
  // End of input sets only eof and fail; bad alone marks a read error for EndOfInput.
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
  // Past the limit no field is started, and since recordBytes only grows, Append refuses every
  // later byte as well.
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
  // A run that crosses the limit is dropped whole: at 8 bytes of a 10-byte limit, a 5-byte run
  // makes 13 and nothing of it is kept.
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
  // An LF right after this CR may come in the next chunk or the next call; Next drops it then, so
  // CR LF counts as one line end.
  skipLineFeed = lineEnd == '\r';
}

std::size_t CsvRecordReader::RunEnd(bool (*special)(char)) const {
  return static_cast<std::size_t>(std::find_if(buffer.begin() + static_cast<std::ptrdiff_t>(pos),
                                               buffer.begin() + static_cast<std::ptrdiff_t>(end), special) -
                                  buffer.begin());
}

CsvReadStatus CsvRecordReader::Next(CsvRecord& record) {
  if (!byteOrderMarkChecked) SkipByteOrderMark();
  record.problem = CsvRecordProblem::kNone;
  record.problemLine = 0;
  fieldsUsed = 0;
  recordBytes = 0;
  bool inRecord = false;
  state = FieldState::kStart;
  quoteLine = 0;
  for (;;) {
    // Input that ends mid-record ends the record as a line end would.
    if (pos == end && !Fill()) return EndOfInput(record, inRecord);
    const char c = buffer[pos];
    if (skipLineFeed) {
      skipLineFeed = false;
      if (c == '\n') {
        ++pos;
        continue;
      }
    }
    // Line ends before a record's first byte are passed over, so empty lines give no record and
    // firstLine is the line where its first byte stands.
    if (!inRecord) {
      if (c == '\r' || c == '\n') {
        EndLine(c);
        continue;
      }
      inRecord = true;
      record.firstLine = line;
      StartField(record);
    }
    if (Step(record, c)) return Finish(record);
  }
}

CsvReadStatus CsvRecordReader::EndOfInput(CsvRecord& record, bool inRecord) {
  // A read error outranks a partial record, which is not returned.
  if (failed) return CsvReadStatus::kInputError;
  if (!inRecord) return CsvReadStatus::kEndOfInput;
  if (state == FieldState::kQuoted) {
    // The more useful message wins over a limit the runaway field hit.
    record.problem = CsvRecordProblem::kUnterminatedQuote;
    record.problemLine = quoteLine;
  }
  return Finish(record);
}

CsvReadStatus CsvRecordReader::Finish(CsvRecord& record) {
  record.fields.resize(fieldsUsed);
  return CsvReadStatus::kRecord;
}

bool CsvRecordReader::Step(CsvRecord& record, char c) {
  switch (state) {
    case FieldState::kStart:
      if (c == '"') {
        state = FieldState::kQuoted;
        quoteLine = line;
        afterQuotedCarriageReturn = false;
        ++pos;
        return false;
      }
      state = FieldState::kUnquoted;
      return ReadUnquoted(record);
    case FieldState::kUnquoted:
      return ReadUnquoted(record);
    case FieldState::kQuoted:
      ReadQuoted(record);
      return false;
    case FieldState::kQuoteInQuoted:
      // Two quotes in a row inside quotes give one quote of data; any other byte means the first
      // quote closed the field.
      if (c == '"') {
        Append(record, &c, 1);
        afterQuotedCarriageReturn = false;
        ++pos;
        state = FieldState::kQuoted;
        return false;
      }
      state = FieldState::kAfterQuoted;
      return ReadAfterQuoted(record, c);
    case FieldState::kAfterQuoted:
      return ReadAfterQuoted(record, c);
  }
  return false;
}

bool CsvRecordReader::ReadUnquoted(CsvRecord& record) {
  const std::size_t runEnd = RunEnd(IsUnquotedSpecial);
  Append(record, buffer.data() + pos, runEnd - pos);
  pos = runEnd;
  // The chunk ran dry mid-field; the state stays kUnquoted and Next refills before going on.
  if (pos == end) return false;
  const char c = buffer[pos];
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
    return true;
  }
  return false;
}

void CsvRecordReader::ReadQuoted(CsvRecord& record) {
  const std::size_t runEnd = RunEnd(IsQuotedSpecial);
  if (runEnd > pos) afterQuotedCarriageReturn = false;
  Append(record, buffer.data() + pos, runEnd - pos);
  pos = runEnd;
  if (pos == end) return;
  const char c = buffer[pos];
  ++pos;
  if (c == '"') {
    state = FieldState::kQuoteInQuoted;
    return;
  }
  // A line end inside quotes is data; it still counts as a line for the
  // line numbers in messages (CR LF once).
  Append(record, &c, 1);
  if (c == '\r' || !afterQuotedCarriageReturn) ++line;
  afterQuotedCarriageReturn = c == '\r';
}

bool CsvRecordReader::ReadAfterQuoted(CsvRecord& record, char c) {
  if (c == ',') {
    ++pos;
    StartField(record);
    state = FieldState::kStart;
    return false;
  }
  if (c == '\r' || c == '\n') {
    EndLine(c);
    return true;
  }
  // Taken as it stands, so the record still ends where it should.
  NoteProblem(record, CsvRecordProblem::kTextAfterClosingQuote, line);
  // pos is not advanced, so this byte is read again, as unquoted text.
  state = FieldState::kUnquoted;
  return false;
}

}  // namespace vardocket
