/*
 * Tests the import tool's command-line parsing. ParseImportOptions takes argc/argv-style arguments
 * and returns an OptionsParse holding an outcome (run, help or usage error), the filled options
 * and an error text. The cases cover defaults, values given separately or attached with '=', "--"
 * ending the options, values that begin with dashes, the ranges of --jobs and --batch-size, and
 * the help text. ShowsProgress combines the progress choice with whether output is a terminal.
 */
#include "import/import_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vardocket {
namespace {

// Puts the program name first, as argv[0] of a real command line. The vector is taken by value, so
// the caller's list is untouched.
OptionsParse Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "vardocket-import");
  return ParseImportOptions(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ParseImportOptions, FillsTheOptions) {
  OptionsParse parse = Parse({"in.csv"});
  ASSERT_EQ(parse.outcome, OptionsParse::Outcome::kRun);
  EXPECT_EQ(parse.options.input, "in.csv");
  EXPECT_FALSE(parse.options.rollback);
  EXPECT_FALSE(parse.options.reportPath);
  EXPECT_FALSE(parse.options.settingsPath);
  // Without options the run uses one job, the default batch size, and progress only on a terminal.
  EXPECT_EQ(parse.options.jobs, 1u);
  EXPECT_EQ(parse.options.batchSize, kDefaultBatchSize);
  EXPECT_EQ(parse.options.progress, ProgressChoice::kWhenTerminal);

  // Options may follow FILE. Here "-" stands between them and is itself the FILE.
  parse = Parse({"--rollback", "--report", "r.csv", "--settings=/etc/v.ini", "--jobs", "8", "-",
                 "--batch-size=250", "--no-progress"});
  ASSERT_EQ(parse.outcome, OptionsParse::Outcome::kRun) << parse.error;
  EXPECT_EQ(parse.options.input, "-");
  EXPECT_TRUE(parse.options.rollback);
  EXPECT_EQ(parse.options.reportPath, "r.csv");
  EXPECT_EQ(parse.options.settingsPath, "/etc/v.ini");
  EXPECT_EQ(parse.options.jobs, 8u);
  EXPECT_EQ(parse.options.batchSize, 250u);
  EXPECT_EQ(parse.options.progress, ProgressChoice::kNever);

  // The later of --no-progress and --progress wins, giving kAlways. "--" ends the options, so the
  // next argument is the FILE even though it starts with dashes.
  parse = Parse({"--no-progress", "--progress", "--", "--odd-name.csv"});
  ASSERT_EQ(parse.outcome, OptionsParse::Outcome::kRun) << parse.error;
  EXPECT_EQ(parse.options.input, "--odd-name.csv");
  EXPECT_EQ(parse.options.progress, ProgressChoice::kAlways);

  // "-" is standard output; a file whose name starts with dashes is given
  // attached or with a folder.
  parse = Parse({"--report", "-", "--settings=--odd.ini", "in.csv"});
  ASSERT_EQ(parse.outcome, OptionsParse::Outcome::kRun) << parse.error;
  EXPECT_EQ(parse.options.reportPath, "-");
  EXPECT_EQ(parse.options.settingsPath, "--odd.ini");
  // "./--jobs" does not start with a dash, so it is taken as the report's value.
  parse = Parse({"--report", "./--jobs", "in.csv"});
  ASSERT_EQ(parse.outcome, OptionsParse::Outcome::kRun) << parse.error;
  EXPECT_EQ(parse.options.reportPath, "./--jobs");

  // 64 jobs and a batch size of 100000 are the highest values accepted.
  parse = Parse({"--jobs=64", "--batch-size", "100000", "in.csv"});
  ASSERT_EQ(parse.outcome, OptionsParse::Outcome::kRun) << parse.error;
  EXPECT_EQ(parse.options.jobs, 64u);
  EXPECT_EQ(parse.options.batchSize, 100000u);
}

TEST(ParseImportOptions, AnswersHelp) {
  // --help wins whether it comes before or after FILE.
  for (auto arguments : {std::vector<const char*>{"--help"}, {"in.csv", "--help"}}) {
    EXPECT_EQ(Parse(arguments).outcome, OptionsParse::Outcome::kHelp);
  }
  EXPECT_NE(ImportHelpText().find("Usage: vardocket-import [options] FILE\n"), std::string::npos);
  for (const char* option : {"--rollback", "--report FILE", "--settings FILE", "--jobs N", "--batch-size N",
                             "--progress", "--no-progress", "--help"}) {
    // Each option must appear in the help text indented by two spaces and followed by a space.
    EXPECT_NE(ImportHelpText().find(std::string("  ") + option + " "), std::string::npos) << option;
  }
}

TEST(ParseImportOptions, RefusesWrongUsage) {
  const struct {
    std::vector<const char*> arguments;
    std::string problem;
    // A FILE seen before the error is still stored in the options; cases that name none expect an
    // empty input.
    std::string file = "a.csv";  // the FILE named all the same, for the audit line
  } cases[] = {
      {{}, "no FILE given (- reads standard input)", ""},
      {{"--rollback"}, "no FILE given (- reads standard input)", ""},
      {{"a.csv", "b.csv"}, "one FILE only, got 'a.csv' and 'b.csv'"},
      {{"--bogus", "a.csv"}, "unknown option --bogus"},
      {{"-r", "a.csv"}, "unknown option -r"},
      {{"a.csv", "--report"}, "option --report needs a value"},
      {{"--report", "--jobs", "4", "a.csv"}, "option --report needs a value, not the option --jobs"},
      {{"--settings", "--report", "r.csv", "a.csv"}, "option --settings needs a value, not the option --report"},
      {{"a.csv", "--report", "-x"}, "option --report needs a value, not the option -x"},
      {{"--settings=", "a.csv"}, "option --settings needs a value"},
      {{"--rollback=yes", "a.csv"}, "option --rollback takes no value"},
      {{"--jobs", "0", "a.csv"}, "--jobs needs a whole number from 1 to 64"},
      {{"--jobs", "65", "a.csv"}, "--jobs needs a whole number from 1 to 64"},
      {{"--jobs", "2x", "a.csv"}, "--jobs needs a whole number from 1 to 64"},
      {{"--jobs", "-1", "a.csv"}, "--jobs needs a whole number from 1 to 64"},
      {{"--batch-size", "0", "a.csv"}, "--batch-size needs a whole number from 1 to 100000"},
      {{"--batch-size=100001", "a.csv"}, "--batch-size needs a whole number from 1 to 100000"},
      {{"--batch-size=99999999999999999999", "a.csv"}, "--batch-size needs a whole number from 1 to 100000"},
  };
  for (const auto& c : cases) {
    const OptionsParse parse = Parse(c.arguments);
    EXPECT_EQ(parse.outcome, OptionsParse::Outcome::kUsageError) << c.problem;
    // Every usage error has the same shape: program prefix, the problem, a newline, then the hint
    // to ask for help.
    EXPECT_EQ(parse.error, "vardocket-import: " + c.problem + "\nTry 'vardocket-import --help'.\n");
    EXPECT_EQ(parse.options.input, c.file) << c.problem;
  }
  // After a usage error nothing more is applied, --help neither.
  EXPECT_EQ(Parse({"--bogus", "--help", "a.csv"}).outcome, OptionsParse::Outcome::kUsageError);
  // The exit status for an import that never started is fixed at 2.
  EXPECT_EQ(kImportNotStarted, 2);
}

TEST(ShowsProgress, FollowsTheTerminalUnlessTold) {
  // kWhenTerminal follows the terminal flag; kAlways and kNever ignore it.
  EXPECT_TRUE(ShowsProgress(ProgressChoice::kWhenTerminal, true));
  EXPECT_FALSE(ShowsProgress(ProgressChoice::kWhenTerminal, false));
  EXPECT_TRUE(ShowsProgress(ProgressChoice::kAlways, false));
  EXPECT_FALSE(ShowsProgress(ProgressChoice::kNever, true));
}

}  // namespace
}  // namespace vardocket
