// vardocket-encode: reads a plain connection string from standard input, so it
// never shows in the process list, and prints the encoded form that the tool
// accepts in its settings file.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "settings/connection_string_encoding.h"

int main() {
  std::string plain((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  // One line end, as `echo` or a here-string adds it, is not part of the string.
  if (!plain.empty() && plain.back() == '\n') plain.pop_back();
  if (!plain.empty() && plain.back() == '\r') plain.pop_back();
  const std::string encoded = vardocket::EncodeConnectionString(plain);
  std::fwrite(encoded.data(), 1, encoded.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
