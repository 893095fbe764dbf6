#include "platform/profile_reader.h"

#include <windows.h>

#include "platform/portable/ini_profile_reader.h"

namespace vardocket {

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path) {
  // One byte more than the longest value, for the terminating NUL.
  char buffer[kMaxProfileValueLength + 1] = {};
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer,
                                                sizeof buffer, path.c_str());
  return std::string(buffer, length < sizeof buffer ? length : sizeof buffer - 1);
}

std::uint32_t ReadProfileInt(const std::string& section, const std::string& key,
                             std::int32_t defaultValue, const std::string& path) {
  return GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, path.c_str());
}

}  // namespace vardocket
