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
    : input_(input), limits_(limits), buffer_(std::max(limits.chunkBytes, kByteOrderMarkSize)) {}

bool CsvRecordReader::Fill() {
  if (failed_) return false;
  chunkStart_ += end_;
  pos_ = 0;
  end_ = 0;
  // read() keeps going until the chunk is full or the input ends, so the
  // first chunk holds the whole byte-order mark whenever the input has one.
  input_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  end_ = static_cast<std::size_t>(input_.gcount());
  if (input_.bad()) failed_ = true;
  return end_ > 0;
}

void CsvRecordReader::SkipByteOrderMark() {
  byteOrderMarkChecked_ = true;
  if (pos_ == end_ && !Fill()) return;
  if (end_ - pos_ >= kByteOrderMarkSize && std::equal(kByteOrderMark, kByteOrderMark + kByteOrderMarkSize,
                                                      buffer_.begin() + static_cast<std::ptrdiff_t>(pos_))) {
    pos_ += kByteOrderMarkSize;
  }
}

void CsvRecordReader::StartField(CsvRecord& record) {
  if (fieldsUsed_ > 0) ++recordBytes_;  // the separator counts towards the limit
  if (recordBytes_ > limits_.maxRecordBytes) {
    NoteProblem(record, CsvRecordProblem::kTooLong, line_);
    return;
  }
  if (fieldsUsed_ < record.fields.size()) {
    record.fields[fieldsUsed_].clear();
  } else {
    record.fields.emplace_back();
  }
  ++fieldsUsed_;
}

void CsvRecordReader::Append(CsvRecord& record, const char* data, std::size_t size) {
  if (size == 0) return;
  recordBytes_ += size;
  if (recordBytes_ > limits_.maxRecordBytes) {
    NoteProblem(record, CsvRecordProblem::kTooLong, line_);
    return;
  }
  record.fields[fieldsUsed_ - 1].append(data, size);
}

void CsvRecordReader::NoteProblem(CsvRecord& record, CsvRecordProblem problem, std::uint64_t line) {
  if (record.problem != CsvRecordProblem::kNone) return;  // the first problem is the one to fix
  record.problem = problem;
  record.problemLine = line;
}

void CsvRecordReader::EndLine(char lineEnd) {
  ++pos_;
  ++line_;
  skipLineFeed_ = lineEnd == '\r';
}

CsvReadStatus CsvRecordReader::Next(CsvRecord& record) {
  if (!byteOrderMarkChecked_) SkipByteOrderMark();
  record.problem = CsvRecordProblem::kNone;
  record.problemLine = 0;
  fieldsUsed_ = 0;
  recordBytes_ = 0;
  bool inRecord = false;
  FieldState state = FieldState::kStart;
  std::uint64_t quoteLine = 0;

  auto finish = [&] {
    record.fields.resize(fieldsUsed_);
    return CsvReadStatus::kRecord;
  };

  for (;;) {
    if (pos_ == end_ && !Fill()) {
      if (failed_) return CsvReadStatus::kInputError;
      if (!inRecord) return CsvReadStatus::kEndOfInput;
      if (state == FieldState::kQuoted) {
        // The more useful message wins over a limit the runaway field hit.
        record.problem = CsvRecordProblem::kUnterminatedQuote;
        record.problemLine = quoteLine;
      }
      return finish();
    }
    char c = buffer_[pos_];
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (c == '\n') {
        ++pos_;
        continue;
      }
    }
    if (!inRecord) {
      if (c == '\r' || c == '\n') {
        EndLine(c);
        continue;
      }
      inRecord = true;
      record.firstLine = line_;
      StartField(record);
    }

    switch (state) {
      case FieldState::kStart:
        if (c == '"') {
          state = FieldState::kQuoted;
          quoteLine = line_;
          afterQuotedCarriageReturn_ = false;
          ++pos_;
          break;
        }
        state = FieldState::kUnquoted;
        [[fallthrough]];
      case FieldState::kUnquoted: {
        const std::size_t runEnd = static_cast<std::size_t>(
            std::find_if(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                         buffer_.begin() + static_cast<std::ptrdiff_t>(end_), IsUnquotedSpecial) -
            buffer_.begin());
        Append(record, buffer_.data() + pos_, runEnd - pos_);
        pos_ = runEnd;
        if (pos_ == end_) break;
        c = buffer_[pos_];
        if (c == ',') {
          ++pos_;
          StartField(record);
          state = FieldState::kStart;
        } else if (c == '"') {
          NoteProblem(record, CsvRecordProblem::kQuoteInUnquotedField, line_);
          Append(record, &c, 1);
          ++pos_;
        } else {
          EndLine(c);
          return finish();
        }
        break;
      }
      case FieldState::kQuoted: {
        const std::size_t runEnd = static_cast<std::size_t>(
            std::find_if(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                         buffer_.begin() + static_cast<std::ptrdiff_t>(end_), IsQuotedSpecial) -
            buffer_.begin());
        if (runEnd > pos_) afterQuotedCarriageReturn_ = false;
        Append(record, buffer_.data() + pos_, runEnd - pos_);
        pos_ = runEnd;
        if (pos_ == end_) break;
        c = buffer_[pos_];
        ++pos_;
        if (c == '"') {
          state = FieldState::kQuoteInQuoted;
          break;
        }
        // A line end inside quotes is data; it still counts as a line for
        // the line numbers in messages (CR LF once).
        Append(record, &c, 1);
        if (c == '\r' || !afterQuotedCarriageReturn_) ++line_;
        afterQuotedCarriageReturn_ = c == '\r';
        break;
      }
      case FieldState::kQuoteInQuoted:
        if (c == '"') {
          Append(record, &c, 1);
          afterQuotedCarriageReturn_ = false;
          ++pos_;
          state = FieldState::kQuoted;
          break;
        }
        state = FieldState::kAfterQuoted;
        [[fallthrough]];
      case FieldState::kAfterQuoted:
        if (c == ',') {
          ++pos_;
          StartField(record);
          state = FieldState::kStart;
        } else if (c == '\r' || c == '\n') {
          EndLine(c);
          return finish();
        } else {
          // Taken as it stands, so the record still ends where it should.
          NoteProblem(record, CsvRecordProblem::kTextAfterClosingQuote, line_);
          state = FieldState::kUnquoted;
        }
        break;
    }
  }
}

}  // namespace vardocket
