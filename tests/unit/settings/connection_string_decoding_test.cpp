#include "settings/connection_string_decoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/portable/ini_profile_reader.h"
#include "settings/connection_string_encoding.h"

namespace vardocket {
namespace {

// Shows every byte, so that NULs and high bytes are visible in a failure.
std::string Visible(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0x0F];
    }
  }
  return shown;
}

TEST(HexDigitValue, DigitsCountAndEverythingElseIsZero) {
  const struct {
    char c;
    int expected;
  } cases[] = {{'0', 0},  {'1', 1},  {'9', 9},  {'A', 10}, {'F', 15},   {'a', 10},    {'f', 15},
               {'G', 0},  {'g', 0},  {'/', 0},  {':', 0},  {'@', 0},    {'`', 0},     {' ', 0},
               {'\0', 0}, {'x', 0},  {static_cast<char>(0xC1), 0},      {static_cast<char>(0xFC), 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(HexDigitValue(c.c), c.expected) << "character " << static_cast<int>(static_cast<unsigned char>(c.c));
  }
}

TEST(DecodeConnectionString, DecodesTheMarkedFormAndLeavesOtherTextsAlone) {
  // The first 50 body characters carry 25 zero bytes ("00" shifted by 0..49);
  // the next two are shifted by 0 and 1 again.
  std::string fiftyZeroDigits;
  for (int i = 0; i < 50; ++i) fiftyZeroDigits += static_cast<char>('0' + i);

  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"QXENC6G8E", "ok"},
      {"QXENC6g8e", "ok"},
      {"QXENC6G8", std::string("o") + static_cast<char>(96)},
      {"QXENC00", std::string(1, '\0')},
      {"QXENC", ""},
      {"QXENC" + fiftyZeroDigits + "6G", std::string(25, '\0') + "o"},
      {"QXENC" + fiftyZeroDigits + "6G8E", std::string(25, '\0') + "ok"},
      {"QXENC01234\x01", std::string(3, '\0')},
      {"QXENC0\x31", std::string(1, '\0')},
      {"QXENCzz", std::string(1, '\0')},
      {"Driver=SQLite3;Database=/tmp/docs.db", "Driver=SQLite3;Database=/tmp/docs.db"},
      {"qxenc6G8E", "qxenc6G8E"},
      {"QxENC6G8E", "QxENC6G8E"},
      {" QXENC6G8E", " QXENC6G8E"},
      {"abcQXENC6G8E", "abcQXENC6G8E"},
      {"QXEN", "QXEN"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeConnectionString(c.text), c.expected) << "text: " << Visible(c.text);
  }
}

// Whatever bytes an administrator's connection string holds, the encoded form
// fits on one settings line and decodes back to exactly those bytes.
TEST(EncodeConnectionString, RoundTripsAnyBytesThroughTheSettingsFile) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> length(0, 180);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> choice(0, 3);
  for (int round = 0; round < 3000; ++round) {
    std::string plain(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : plain) {
      // Every fourth byte on average is a NUL, so that NULs are never rare.
      c = choice(random) == 0 ? '\0' : static_cast<char>(byte(random));
    }
    const std::string encoded = EncodeConnectionString(plain);
    ASSERT_EQ(encoded.rfind("QXENC", 0), 0u) << "plain: " << Visible(plain);
    ASSERT_EQ(DecodeConnectionString(encoded), plain) << "plain: " << Visible(plain);

    const std::string settings = "[General]\r\nConnectionString = " + encoded + "\r\nDetailedLog=1\r\n";
    ASSERT_EQ(FindProfileValue(settings, "General", "ConnectionString"), encoded)
        << "plain: " << Visible(plain);
  }
}

}  // namespace
}  // namespace vardocket
