#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

namespace vardocket {

std::string GetExecutablePath() {
  // /proc/self/exe names the real file, links resolved; its length is not
  // known in advance, so the buffer grows until the whole path fits.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vardocket
