// The encoder program and the tool together: what the encoder writes, the
// tool decodes back, and the detailed log shows the decoded text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/connection_string_decoding.h"
#include "support/expected_texts.h"
#include "support/process.h"
#include "support/tool_folder.h"

namespace vardocket::testing {
namespace {

// Feeds `input` to the encoder on standard input and returns its output minus one trailing '\n';
// output without that line end, including empty output, comes back unchanged, and only a single
// '\n' is removed, so "x\n\n" yields "x\n".
std::string EncodeWithTool(const std::string& input) {
  ProcessOptions options;
  options.standardInput = input;
  const ProcessResult result = RunProcess({VARDOCKET_ENCODE_BINARY}, options);
  EXPECT_EQ(result.exitStatus, 0) << "input: " << input;
  EXPECT_EQ(result.standardError, "") << "input: " << input;
  EXPECT_FALSE(result.standardOutput.empty()) << "input: " << input;
  if (result.standardOutput.empty() || result.standardOutput.back() != '\n') return result.standardOutput;
  return result.standardOutput.substr(0, result.standardOutput.size() - 1);
}

// Input "\r\n" counts as one line end, while "\n\n" loses only one; the NUL case builds its string
// with an explicit length of 3 so the byte after 'a' survives.
TEST(Encoder, EncoderDropsOneLineEndAndItsOutputDecodesBack) {
  const std::string plain = "Driver={No Such Driver};Server=db.example;UID=anna;PWD=p@ss w%rd;Ü=1";
  const struct {
    std::string input;
    std::string decoded;
  } cases[] = {
      {plain, plain},
      {plain + "\n", plain},
      {plain + "\r\n", plain},
      {plain + "\n\n", plain + "\n"},
      {"", ""},
      {"\n", ""},
      {std::string("a\0b", 3) + "\n", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    const std::string encoded = EncodeWithTool(c.input);
    // rfind with position 0 only matches at the start, so this checks that the text begins with
    // "QXENC".
    EXPECT_EQ(encoded.rfind("QXENC", 0), 0u) << "input: " << c.input;
    EXPECT_EQ(DecodeConnectionString(encoded), c.decoded) << "input: " << c.input;
  }
}

// The settings hold only the encoded form, so the plain text in the output can come only from the
// tool decoding it.
TEST(Encoder, EncodedConnectionStringIsShownDecodedInTheDetailedLog) {
  const std::string plain = "Driver={No Such Driver};Server=db.example;UID=anna;PWD=p@ss w%rd;Ü=1";
  const std::string encoded = EncodeWithTool(plain + "\n");
  ToolFolder tool;
  tool.WriteGeneralSettings({{"ConnectionString", encoded}, {"DetailedLog", "1"}});
  const std::vector<std::string> arguments = {"1", "2", "3", "f.pdf"};
  const ProcessResult result = tool.Run(arguments);
  // The driver named in the string does not exist, so the call fails after the detailed log has
  // shown the connection string.
  EXPECT_EQ(result.exitStatus, kFailureExitStatus);
  // A prefix check: the output must start with the echoed command line, then the decoded string on
  // its own line.
  EXPECT_EQ(result.standardOutput.rfind(CommandLineEcho(tool.BinaryPath().string(), arguments) + "\nConnection String: " +
                                            plain + "\n",
                                        0),
            0u)
      << result.standardOutput;
  EXPECT_EQ(result.standardOutput.find(encoded), std::string::npos) << result.standardOutput;
}

}  // namespace
}  // namespace vardocket::testing
