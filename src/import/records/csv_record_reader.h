// Reads CSV records (RFC 4180) from a stream, one record at a time, through a
// buffer of fixed size: memory stays flat whatever the size of the input, and
// a record never holds more than a set number of bytes.
//
// Fields are separated by commas; a field that starts with a double quote
// runs to the matching closing quote and may hold commas, doubled quotes
// (one quote each) and line ends, which are kept byte for byte. Outside quotes
// CR LF, LF and a lone CR end a record. A UTF-8 byte-order mark at the very
// start is skipped. The last record may end with or without a line end.
// Lines with nothing on them are no records (every record of an import file
// has several fields, so an empty line can only be a leftover).
//
// Malformed records are still returned, with their problem set, so that the
// caller can report them and carry on with the next record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace vardocket {

enum class CsvRecordProblem {
  kNone,
  // A double quote inside a field that did not start with one.
  kQuoteInUnquotedField,
  // Something other than a comma or a line end right after a closing quote.
  kTextAfterClosingQuote,
  // The input ended inside a quoted field; the record holds what was there.
  kUnterminatedQuote,
  // The record is longer than the reader's limit; its fields are cut.
  kTooLong,
};

struct CsvRecord {
  std::vector<std::string> fields;
  // 1-based physical line on which the record starts.
  std::uint64_t firstLine = 0;
  CsvRecordProblem problem = CsvRecordProblem::kNone;
  // Line of the problem: where the unterminated quote opened, where the stray
  // quote or text stands, where the record grew past the limit.
  std::uint64_t problemLine = 0;
};

struct CsvReaderLimits {
  // Bytes read from the stream at a time (at least 3, so that the
  // byte-order mark is always seen whole).
  std::size_t chunkBytes = 64 * 1024;
  // Bytes of field contents (plus one per separator) a record may hold.
  // A single argument of the command line cannot carry more than 128 KiB
  // on Linux and 32 KiB on Windows, so no record that the tool could register
  // comes near it; it keeps a damaged file (a quote that never closes) from
  // filling the memory.
  std::size_t maxRecordBytes = 1024 * 1024;
};

enum class CsvReadStatus { kRecord, kEndOfInput, kInputError };

class CsvRecordReader {
 public:
  // REQUIRES: `input` outlives the reader and is read by nobody else.
  explicit CsvRecordReader(std::istream& input, CsvReaderLimits limits = {});

  // Fills `record` with the next record (reusing its storage) and returns
  // kRecord; kEndOfInput once the input is used up; kInputError when the
  // stream failed to read.
  CsvReadStatus Next(CsvRecord& record);

  // Bytes taken from the stream and processed so far, byte-order mark included.
  std::uint64_t BytesConsumed() const { return chunkStart + pos; }

 private:
  enum class FieldState {
    kStart,          // nothing of the field read yet
    kUnquoted,       // inside a field that did not start with a quote
    kQuoted,         // inside quotes
    kQuoteInQuoted,  // a quote inside quotes: doubled, or the closing one
    kAfterQuoted,    // after the closing quote
  };

  bool Fill();
  // Where the run of bytes from `pos` that `special` lets through ends in the chunk.
  std::size_t RunEnd(bool (*special)(char)) const;
  CsvReadStatus EndOfInput(CsvRecord& record, bool inRecord);
  CsvReadStatus Finish(CsvRecord& record);
  // Reads on from `c`, the byte at `pos`, in the current state; true when the record ended.
  bool Step(CsvRecord& record, char c);
  bool ReadUnquoted(CsvRecord& record);
  void ReadQuoted(CsvRecord& record);
  bool ReadAfterQuoted(CsvRecord& record, char c);
  void SkipByteOrderMark();
  void StartField(CsvRecord& record);
  void Append(CsvRecord& record, const char* data, std::size_t size);
  void NoteProblem(CsvRecord& record, CsvRecordProblem problem, std::uint64_t problemLine);
  void EndLine(char lineEnd);

  std::istream& input;
  CsvReaderLimits limits;
  std::vector<char> buffer;
  std::size_t pos = 0;
  std::size_t end = 0;
  std::uint64_t chunkStart = 0;
  std::uint64_t line = 1;
  std::size_t fieldsUsed = 0;
  std::size_t recordBytes = 0;
  bool byteOrderMarkChecked = false;
  bool skipLineFeed = false;
  bool afterQuotedCarriageReturn = false;
  bool failed = false;
  // Of the record under way.
  FieldState state = FieldState::kStart;
  std::uint64_t quoteLine = 0;
};

}  // namespace vardocket
