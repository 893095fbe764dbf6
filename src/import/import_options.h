// The command line of vardocket-import: `vardocket-import [options] FILE`,
// FILE being `-` for standard input. Options may come before or after FILE,
// with their value as the next argument or after `=`; `--` ends the options.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "import/records/import_input.h"
#include "import/results/import_outcome.h"

namespace vardocket {

enum class ProgressChoice { kWhenTerminal, kAlways, kNever };

inline constexpr unsigned kMaxJobs = 64;
// Records per transaction. A thousand rows make the commit (a disk flush on
// every database) a small share of the time, while a batch stays small in
// memory and a failing record costs a search in a thousand at most.
inline constexpr std::size_t kDefaultBatchSize = 5000;
inline constexpr std::size_t kMaxBatchSize = 100000;
// Records per transaction where the batches go through the database's bulk
// channel and --batch-size is not given: the channel stores a batch so fast
// that a commit (a disk flush) each 5000 records is a fifth of a first run;
// the batch's memory grows by a few MiB only (bench/RESULTS.md).
inline constexpr std::size_t kBulkChannelBatchSize = 50000;
// The bound on the records held (ImportRunSettings::batchBytes) and what a
// record counts besides its fields, where the batches go through the bulk
// channel. A short record held costs a third of what it costs on the ODBC
// forms (no driver copies of the batch), so twice the bound holds batches
// of about 24,000 short records, reading ahead, where the ODBC bound would
// hold 5,500; a record of long fields counts as many copies of them as on
// ODBC, since a refused one is tried alone on ODBC (bench/RESULTS.md).
inline constexpr std::size_t kBulkChannelHeldBytes = 32 * 1024 * 1024;
inline constexpr std::size_t kBulkChannelRecordOverheadBytes = 256;

struct ImportOptions {
  std::string input;  // a path, or kStandardInputName
  bool rollback = false;
  std::optional<std::string> reportPath;
  std::optional<std::string> settingsPath;
  unsigned jobs = 1;
  std::size_t batchSize = kDefaultBatchSize;
  bool batchSizeGiven = false;  // --batch-size was given
  ProgressChoice progress = ProgressChoice::kWhenTerminal;
};

struct OptionsParse {
  enum class Outcome { kRun, kHelp, kUsageError } outcome = Outcome::kRun;
  ImportOptions options;
  // For kUsageError: the complete text for standard error, line end included.
  std::string error;
};

OptionsParse ParseImportOptions(int argc, const char* const* argv);

// Whether the progress bar is drawn, given the choice and whether standard
// error is a terminal (StandardErrorIsTerminal).
bool ShowsProgress(ProgressChoice choice, bool standardErrorIsTerminal);

// The --help text, for standard output.
const std::string& ImportHelpText();

}  // namespace vardocket
