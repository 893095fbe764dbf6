#include "platform/profile_reader.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/portable/ini_profile_reader.h"

namespace vardocket {
namespace {

std::optional<std::string> ReadValue(const std::string& section, const std::string& key,
                                     const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return FindProfileValue(contents, section, key);
}

}  // namespace

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path) {
  std::optional<std::string> value = ReadValue(section, key, path);
  if (value) return *value;
  return defaultValue.substr(0, kMaxProfileValueLength);
}

std::uint32_t ReadProfileInt(const std::string& section, const std::string& key,
                             std::int32_t defaultValue, const std::string& path) {
  std::optional<std::string> value = ReadValue(section, key, path);
  if (!value || value->empty()) return static_cast<std::uint32_t>(defaultValue);
  return ParseProfileInt(*value);
}

}  // namespace vardocket
