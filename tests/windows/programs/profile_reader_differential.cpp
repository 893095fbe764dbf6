// Runs on Windows (or under Wine): writes a table of settings files and reads
// every key of interest twice, through the system's GetPrivateProfileStringA /
// GetPrivateProfileIntA and through our own reader, which must give the same
// answers. Prints one line per difference, with the file's contents, and then
// "N passed, N failed"; exits with 1 when anything differed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/portable/ini_profile_reader.h"

namespace vardocket::testing {
namespace {

struct Query {
  std::string section;
  std::string key;
  // Why Wine's emulation answers otherwise than Windows does; such a query is
  // compared on Windows only.
  const char* wineDiffers = nullptr;
};

struct Case {
  std::string name;
  std::string contents;
  std::vector<Query> queries;
};

constexpr char kDefaultText[] = "<default>";
constexpr std::int32_t kDefaultNumber = 77;

// The bytes with control characters and non-ASCII shown as escapes.
std::string Visible(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    char escaped[8];
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown.size() > 200 ? shown.substr(0, 200) + "...(" + std::to_string(text.size()) + " bytes)" : shown;
}

std::vector<Case> Cases() {
  const std::string longValue(5000, 'x');
  const std::string exactValue(4095, 'y');
  return {
      {"plain keys", "[General]\nDetailedLog=1\nConnectionString=Driver=SQLite3;Database=C:\\db\\x.db\n",
       {{"General", "DetailedLog"}, {"General", "ConnectionString"}, {"General", "Missing"}, {"Other", "DetailedLog"}}},
      {"case and blanks", "[ general ]\r\n  detailedlog = 1 \r\n  Connection String = a b \r\n\tMsgBoxOnError\t=\t0\t\r\n",
       {{"General", "DetailedLog"}, {"GENERAL", "connection string"}, {"general", "MsgBoxOnError"}}},
      {"quotes",
       "[General]\nA=\"quoted\"\nB='single'\nC=\"mismatched'\nD=\" spaced \"\nE=\"\"\nF=\"\nG=\"\"inner\"\"\n"
       "H='  '\nI= \"x\" \nJ=\"a\"b\"\nK=x\"\n",
       {{"General", "A"}, {"General", "B"}, {"General", "C"}, {"General", "D"}, {"General", "E"}, {"General", "F"},
        {"General", "G"}, {"General", "H"}, {"General", "I"}, {"General", "J"}, {"General", "K"}}},
      {"comments", "[General]\n;DetailedLog=1\n  ; MsgBoxOnError=1\nDetailedLog=2 ; not a comment\n#Hash=3\nKey=a;b\n",
       {{"General", "DetailedLog"}, {"General", "MsgBoxOnError"}, {"General", "#Hash"}, {"General", "Hash"},
        {"General", "Key"},
        {"General", ";DetailedLog",
         "Wine keeps a line that starts with ';' as a key; Windows skips it as a comment"}}},
      {"duplicates", "[General]\nA=first\nA=second\n[Other]\nB=other\n[General]\nA=third\nC=later section\n",
       {{"General", "A"}, {"General", "C"}, {"Other", "B"}}},
      {"keys outside sections", "A=before\n[General]\nB=inside\n", {{"General", "A"}, {"General", "B"}}},
      {"lines without equals", "[General]\nDetailedLog\nA=1\n", {{"General", "DetailedLog"}, {"General", "A"}}},
      {"CR LF line ends", "[General]\r\nA=1\r\nB=two words\r\n", {{"General", "A"}, {"General", "B"}}},
      {"LF line ends", "[General]\nA=1\nB=two words\n", {{"General", "A"}, {"General", "B"}}},
      {"lone CR line ends", "[General]\rA=1\rB=2\r", {{"General", "A"}, {"General", "B"}}},
      {"no line end at the end", "[General]\nA=last", {{"General", "A"}}},
      {"byte-order mark", "\xEF\xBB\xBF[General]\nA=1\n", {{"General", "A"}}},
      {"equals in the value", "[General]\nConnectionString=Driver=x;PWD=a=b\n=empty key\n",
       {{"General", "ConnectionString"}, {"General", ""}}},
      {"numbers",
       "[General]\nHex=0x10\nUpperHex=0X10\nMinus=-1\nPlus=+5\nOctalLooking=010\nOctal=0o17\nBinary=0b101\n"
       "Big=4294967297\nMinusHex=-0x1\nTrailing= 12abc\nWord=abc\nEmpty=\nBlank= \nSpaceSign=- 5\nHexWord=0xZ\n",
       {{"General", "Hex"}, {"General", "UpperHex"}, {"General", "Minus"}, {"General", "Plus"},
        {"General", "OctalLooking"}, {"General", "Octal"}, {"General", "Binary"}, {"General", "Big"},
        {"General", "MinusHex"}, {"General", "Trailing"}, {"General", "Word"}, {"General", "Empty"},
        {"General", "Blank"}, {"General", "SpaceSign"}, {"General", "HexWord"}}},
      {"empty values", "[General]\nA=\nB=   \nC=\t\n", {{"General", "A"}, {"General", "B"}, {"General", "C"}}},
      {"long values", "[General]\nLong=" + longValue + "\nExact=" + exactValue + "\nAfter=1\n",
       {{"General", "Long"}, {"General", "Exact"}, {"General", "After"}}},
      {"section header with trailing text", "[General] ; the main section\nA=1\n", {{"General", "A"}}},
      {"empty file", "", {{"General", "A"}}},
      {"section only", "[General]\n", {{"General", "A"}}},
      {"code page bytes", "[General]\nA=caf\xE9 \x80\n", {{"General", "A"}}},
  };
}

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string TempFolder() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  return std::string(buffer, length);
}

bool WriteBytes(const std::string& path, const std::string& contents) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  return std::fclose(file) == 0 && written;
}

std::string SystemString(const Query& query, const std::string& path) {
  std::vector<char> buffer(kMaxProfileValueLength + 1);
  const DWORD length = GetPrivateProfileStringA(query.section.c_str(), query.key.c_str(), kDefaultText,
                                                buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
  return std::string(buffer.data(), length);
}

std::string OwnString(const Query& query, const std::string& contents) {
  return FindProfileValue(contents, query.section, query.key).value_or(kDefaultText);
}

std::uint32_t OwnInt(const Query& query, const std::string& contents) {
  const std::optional<std::string> value = FindProfileValue(contents, query.section, query.key);
  if (!value || value->empty()) return static_cast<std::uint32_t>(kDefaultNumber);
  return ParseProfileInt(*value);
}

}  // namespace
}  // namespace vardocket::testing

int main() {
  using namespace vardocket::testing;
  // A folder of our own: the system may cache a file it read by name and time.
  const std::string folder = TempFolder() + "vardocket-profile-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  const bool wine = RunningUnderWine();
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  int number = 0;
  for (const Case& c : Cases()) {
    const std::string path = folder + "case" + std::to_string(++number) + ".ini";
    if (!WriteBytes(path, c.contents)) {
      std::printf("FAILED [%s] cannot write %s\n", c.name.c_str(), path.c_str());
      ++failed;
      continue;
    }
    for (const Query& query : c.queries) {
      if (wine && query.wineDiffers != nullptr) {
        ++skipped;
        std::printf("SKIPPED [%s] %s under Wine: %s\n", c.name.c_str(), query.key.c_str(), query.wineDiffers);
        continue;
      }
      const std::string system = SystemString(query, path);
      const std::string own = OwnString(query, c.contents);
      const std::uint32_t systemInt = GetPrivateProfileIntA(query.section.c_str(), query.key.c_str(),
                                                            kDefaultNumber, path.c_str());
      const std::uint32_t ownInt = OwnInt(query, c.contents);
      if (system == own && systemInt == ownInt) {
        ++passed;
        continue;
      }
      ++failed;
      std::printf("FAILED [%s] [%s] %s in \"%s\":\n  system: \"%s\" / %lu\n  ours:   \"%s\" / %lu\n", c.name.c_str(),
                  query.section.c_str(), query.key.c_str(), Visible(c.contents).c_str(), Visible(system).c_str(),
                  static_cast<unsigned long>(systemInt), Visible(own).c_str(), static_cast<unsigned long>(ownInt));
    }
    DeleteFileA(path.c_str());
  }
  // A file that is not there: both give the defaults.
  const Query missing{"General", "DetailedLog"};
  const std::string nowhere = folder + "missing.ini";
  if (SystemString(missing, nowhere) == kDefaultText &&
      GetPrivateProfileIntA("General", "DetailedLog", kDefaultNumber, nowhere.c_str()) ==
          static_cast<UINT>(kDefaultNumber)) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED [missing file] the system did not give the defaults\n");
  }
  RemoveDirectoryA(folder.c_str());
  std::printf("profile reader: %d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed == 0 ? 0 : 1;
}
