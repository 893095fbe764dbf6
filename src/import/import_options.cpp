#include "import/import_options.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vardocket {
namespace {

constexpr std::string_view kProgram = "vardocket-import";

// Only plain decimal digits: an option's value is checked, not guessed.
std::optional<std::size_t> ReadCount(std::string_view text, std::size_t max) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value < 1 || value > max) return std::nullopt;
  return value;
}

// `options` as far as they were read: the FILE they name goes into the
// audit line of the run that did not start.
OptionsParse UsageError(const std::string& problem, ImportOptions options = {}) {
  OptionsParse parse;
  parse.options = std::move(options);
  parse.outcome = OptionsParse::Outcome::kUsageError;
  parse.error = std::string(kProgram) + ": " + problem + "\nTry '" + std::string(kProgram) + " --help'.\n";
  return parse;
}

}  // namespace

const std::string& ImportHelpText() {
  static const std::string text =
      "Usage: vardocket-import [options] FILE\n"
      "\n"
      "Registers every record of the CSV file FILE (- for standard input) as\n"
      "vardocket registers one attached file, or takes every record back.\n"
      "Each record: FirmCode,DocType,DocNumber,FileName[,UserName[,Description[,LineNumber]]]\n"
      "A first record whose first field is not a number is a header and is skipped.\n"
      "\n"
      "Options:\n"
      "  --rollback        take every record back instead of registering it\n"
      "  --report FILE     write one CSV line per record to FILE: record, outcome, message\n"
      "                    (without it, only failures are listed on standard error);\n"
      "                    FILE is put in place at the end, never the input, the settings\n"
      "                    or the database file; - writes the report to standard output\n"
      "                    and the summary to standard error\n"
      "  --settings FILE   read the settings from FILE instead of the vardocket.ini\n"
      "                    beside the program (the settings of vardocket)\n"
      "  --jobs N          spread the batches over N connections, 1 to 64 (default 1;\n"
      "                    SQLite always has one writer); the records naming one\n"
      "                    file keep their order, others may be done in another\n"
      "  --batch-size N    records per transaction, 1 to 100000 (default 5000; 50000\n"
      "                    where the batches go through the database's bulk channel)\n"
      "  --progress        show the progress bar even when standard error is no terminal\n"
      "  --no-progress     never show the progress bar\n"
      "  --help            show this text\n"
      "\n"
      "A stopped run leaves whole transactions only: run the same file again to\n"
      "finish it; the records done before are then already registered. Ctrl-C,\n"
      "SIGTERM or SIGHUP let the batch under way finish, then the run reports,\n"
      "counts the records not reached and ends as interrupted; a second Ctrl-C\n"
      "ends it at once.\n"
      "\n"
      "Exit status: 0 when every record was done and none failed, 1 when some\n"
      "failed (the others were still done), the connection was lost during the\n"
      "run or the report could not be written in full, 2 for a usage, settings\n"
      "or connection error before any record; ended by the signal when stopped.\n";
  return text;
}

bool ShowsProgress(ProgressChoice choice, bool standardErrorIsTerminal) {
  return choice == ProgressChoice::kAlways || (choice == ProgressChoice::kWhenTerminal && standardErrorIsTerminal);
}

namespace {

bool TakesValue(std::string_view name) {
  return name == "--report" || name == "--settings" || name == "--jobs" || name == "--batch-size";
}

// Reads the value of option `name` into `value`: the one after its `=`, else
// the next argument (`i` then moves past it). Gives the usage error's text
// when there is none.
std::optional<std::string> ReadOptionValue(std::string_view name, std::optional<std::string_view> attached, int argc,
                                           const char* const* argv, int& i, std::string_view& value) {
  if (attached) {
    value = *attached;
  } else if (i + 1 < argc) {
    value = argv[++i];
    // "--report --jobs 4": a file name forgotten, not a file to write
    // over. A file of such a name is still reached as "./--jobs" or
    // "--report=--jobs".
    const bool takesFileName = name == "--report" || name == "--settings";
    if (takesFileName && value.size() > 1 && value.front() == '-') {
      return "option " + std::string(name) + " needs a value, not the option " + std::string(value);
    }
  } else {
    return "option " + std::string(name) + " needs a value";
  }
  if (value.empty()) return "option " + std::string(name) + " needs a value";
  return std::nullopt;
}

// Applies option `name` (with its `value`, for one that takes a value) to
// `parse`; gives the usage error's text when it cannot.
std::optional<std::string> ApplyOption(std::string_view name, std::string_view value, OptionsParse& parse) {
  ImportOptions& options = parse.options;
  if (name == "--help") {
    parse.outcome = OptionsParse::Outcome::kHelp;
  } else if (name == "--rollback") {
    options.rollback = true;
  } else if (name == "--progress") {
    options.progress = ProgressChoice::kAlways;
  } else if (name == "--no-progress") {
    options.progress = ProgressChoice::kNever;
  } else if (name == "--report") {
    options.reportPath = std::string(value);
  } else if (name == "--settings") {
    options.settingsPath = std::string(value);
  } else if (name == "--jobs") {
    const auto jobs = ReadCount(value, kMaxJobs);
    if (!jobs) return "--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs);
    options.jobs = static_cast<unsigned>(*jobs);
  } else if (name == "--batch-size") {
    const auto size = ReadCount(value, kMaxBatchSize);
    if (!size) return "--batch-size needs a whole number from 1 to " + std::to_string(kMaxBatchSize);
    options.batchSize = *size;
    options.batchSizeGiven = true;
  } else {
    return "unknown option " + std::string(name);
  }
  return std::nullopt;
}

}  // namespace

OptionsParse ParseImportOptions(int argc, const char* const* argv) {
  OptionsParse parse;
  ImportOptions& options = parse.options;
  bool haveInput = false;
  bool optionsEnded = false;
  // The first usage error. The arguments after it are still read for the
  // FILE they name, but no option is applied any more.
  std::optional<std::string> error;
  const auto refuse = [&error](std::string problem) {
    if (!error) error = std::move(problem);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool isOption = !optionsEnded && argument.size() > 1 && argument.front() == '-';
    if (!isOption) {
      if (haveInput) {
        refuse("one FILE only, got '" + options.input + "' and '" + std::string(argument) + "'");
      } else {
        options.input = argument;
        haveInput = true;
      }
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view name = argument;
    std::optional<std::string_view> attached;
    if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      attached = argument.substr(equals + 1);
    }
    if (!TakesValue(name) && attached) {
      refuse("option " + std::string(name) + " takes no value");
      continue;
    }
    std::string_view value;
    if (TakesValue(name)) {
      const int optionAt = i;
      if (const auto problem = ReadOptionValue(name, attached, argc, argv, i, value)) {
        refuse(*problem);
        // An option taken for the missing value is read as an option.
        if (i != optionAt && argv[i][0] == '-') i = optionAt;
        continue;
      }
    }
    if (error) continue;
    if (const auto problem = ApplyOption(name, value, parse)) {
      refuse(*problem);
      continue;
    }
    if (parse.outcome == OptionsParse::Outcome::kHelp) return parse;
  }
  if (!haveInput) refuse("no FILE given (- reads standard input)");
  if (error) return UsageError(*error, std::move(options));
  return parse;
}

}  // namespace vardocket
