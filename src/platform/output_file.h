// A file that the program writes from start to end and that must never be
// left half-written in place of what it held: the import's report.
//
// A regular file, or a path where nothing is yet, is written under a
// temporary name in the same folder and renamed into place by Commit, so
// that the path holds either the complete new file or whatever it held
// before (a run that never starts, or stops before Commit, leaves it as it
// was). A link is followed: the file it leads to is replaced, the link stays.
// A replaced file keeps its permission bits; a new one gets those that the
// process would give any new file.
//
// What is not a regular file (a device such as /dev/null or /dev/full, a
// terminal, a FIFO, NUL or CON on Windows) cannot be replaced by a rename:
// it is opened and written directly, as any program writes to it. So are
// standard output and standard error.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace vardocket {

class OutputFile {
 public:
  // Opens the file at `path` (in the narrow code page) as described above.
  explicit OutputFile(const std::string& path);
  // Writes to the process's standard output or standard error, at the
  // place the stream has reached. REQUIRES: stream is not kInput.
  explicit OutputFile(StandardStream stream);
  // Removes the temporary file unless Commit put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False when the file could not be opened; Error() says why.
  bool IsOpen() const;

  // Writes all of `bytes`, or returns false (then and at every later call)
  // once anything could not be written.
  bool Write(std::string_view bytes);

  // Makes what was written permanent: for a temporary file, flushes it to
  // the disk and renames it into place. Returns false, leaving the path as it
  // was, when that or any earlier Write failed. Call once, at the end.
  bool Commit();

  // The system's words for the first failure ("No space left on device"),
  // empty while there was none.
  const std::string& Error() const;

  // True while what is written goes to a temporary file (not yet in place).
  bool IsTemporary() const;

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace vardocket
