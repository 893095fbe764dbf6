// Where --report writes, and the files it must never write over.
//
// The report is refused when it is the input, the settings file in use or
// the SQLite database file; the files themselves are compared (file_identity.h),
// so no link, "./" or hard link gets round it. "-" writes the report to
// standard output, and a path that leads to the process's own standard
// output or standard error (/dev/stdout while it is redirected to a file)
// writes there, where it stands; any other path is an OutputFile: a regular
// file is replaced only at the end, in one step, and a device, terminal or
// FIFO is written directly.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace vardocket {

// The report's name for standard output.
inline constexpr const char* kStandardOutputReport = "-";

// A file the report must not be, and how messages call it.
struct ProtectedFile {
  std::string role;  // "the input file", "the settings file", "the database file"
  std::optional<FileFacts> file;  // nothing when there is no such file
};

// The file the import reads: the one named, or standard input for "-".
std::optional<FileFacts> LookAtImportInput(const std::string& inputName);

// Why the report at `reportPath` must not be written: the role of the first
// of `files` that it is, or nothing.
std::optional<std::string> FindReportConflict(const std::string& reportPath, const std::vector<ProtectedFile>& files);

// Buffers what a std::ostream writes and hands it to an OutputFile; the
// stream fails (badbit) once the file takes no more.
class OutputFileBuffer : public std::streambuf {
 public:
  // REQUIRES: `file` outlives the buffer.
  explicit OutputFileBuffer(OutputFile& file);

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool Drain();

  OutputFile& file;
  std::vector<char> buffer;
};

class ReportOutput {
 public:
  // Opens the report's destination; check IsOpen.
  explicit ReportOutput(const std::string& reportPath);

  bool IsOpen() const { return file->IsOpen(); }
  // Where the report is written; its writes fail once the destination fails.
  std::ostream& Stream() { return stream; }
  // True when the report goes to standard output (the summary then goes to
  // standard error).
  bool ToStandardOutput() const { return toStandardOutput; }
  // True while a file of that name would be left as it was, should Finish
  // not be reached or fail.
  bool LeavesTargetUntilFinished() const { return file->IsTemporary(); }
  // Hands on everything written and puts the report in place. False when
  // anything could not be written (Error() says why).
  bool Finish();
  const std::string& Error() const { return file->Error(); }

 private:
  bool toStandardOutput = false;
  std::unique_ptr<OutputFile> file;
  OutputFileBuffer buffer;
  std::ostream stream;
};

}  // namespace vardocket
