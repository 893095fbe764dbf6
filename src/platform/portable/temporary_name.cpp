#include "platform/portable/temporary_name.h"

#include <random>

namespace vardocket {

std::string TemporaryFileSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 generator{std::random_device{}()};
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i) suffix += kLetters[generator() % (sizeof kLetters - 1)];
  return suffix + ".tmp";
}

}  // namespace vardocket
