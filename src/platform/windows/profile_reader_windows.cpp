#include "platform/profile_reader.h"

#include <windows.h>

#include <optional>

#include "platform/portable/ini_profile_reader.h"
#include "platform/wide_text.h"
#include "platform/windows/narrow_code_page.h"
#include "platform/windows/windows_handles.h"

namespace vardocket {
namespace {

// `text` in the ANSI code page, which the system's narrow profile functions
// take.
std::string AnsiText(const std::string& text) {
  if (NarrowCodePage() == CP_ACP) return text;
  return WideToCodePage(CP_ACP, NarrowToWide(text));
}

// The system's profile functions take paths of fewer than MAX_PATH characters
// only. A longer one (an executable deep in a folder tree, whose path the
// module file name gives in full) is read here through the wide file
// functions, which take long paths with the \\?\ prefix, and searched with our
// own reader, which answers as the system's does. So is a path that the ANSI
// code page cannot spell, where the narrow texts are UTF-8.
bool NeedsOwnReader(const std::string& path) {
  if (path.size() >= MAX_PATH) return true;
  return NarrowCodePage() != CP_ACP && CodePageToWide(CP_ACP, AnsiText(path)) != NarrowToWide(path);
}

std::wstring LongPath(const std::string& path) {
  const std::u16string wide = NarrowToWide(path);
  const std::wstring plain(wide.begin(), wide.end());
  if (plain.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + plain.substr(2);  // \\server\share\...
  return L"\\\\?\\" + plain;
}

// The file at `widePath` opened for reading when it is a regular file on
// disk within the size limit, else no file. A folder is never opened (that
// takes FILE_FLAG_BACKUP_SEMANTICS).
FileHandle OpenWithinLimit(const std::wstring& widePath) {
  FileHandle file(CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (file.IsValid() && GetFileType(file.Get()) == FILE_TYPE_DISK && GetFileSizeEx(file.Get(), &size) &&
      static_cast<std::uint64_t>(size.QuadPart) <= kMaxProfileFileSize) {
    return file;
  }
  return FileHandle(INVALID_HANDLE_VALUE);
}

// The file's bytes, or no value when it cannot be read or is no regular file
// on disk within the size limit (as a missing file).
std::optional<std::string> ReadLongPathFile(const std::string& path) {
  const FileHandle file = OpenWithinLimit(LongPath(path));
  std::optional<std::string> contents;
  if (file.IsValid()) {
    contents.emplace();
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
      contents->append(buffer, read);
      if (contents->size() > kMaxProfileFileSize) {
        contents.reset();
        break;
      }
    }
  }
  return contents;
}

// True when the system's reader would read a file beyond the size limit,
// which our own reader refuses; both then answer as for a missing file.
bool IsTooLargeForTheSystemReader(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return size > kMaxProfileFileSize;
}

}  // namespace

bool IsReadableProfileFile(const std::string& path) {
  if (path.empty()) return false;
  const std::u16string wide = NarrowToWide(path);
  return OpenWithinLimit(NeedsOwnReader(path) ? LongPath(path) : std::wstring(wide.begin(), wide.end())).IsValid();
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path) {
  if (NeedsOwnReader(path)) {
    return ProfileStringIn(ReadLongPathFile(path), section, key, defaultValue);
  }
  const std::string ansiPath = AnsiText(path);
  if (path.empty() || IsTooLargeForTheSystemReader(ansiPath)) return defaultValue.substr(0, kMaxProfileValueLength);
  // One byte more than the longest value, for the terminating NUL.
  char buffer[kMaxProfileValueLength + 1] = {};
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer,
                                                sizeof buffer, ansiPath.c_str());
  return std::string(buffer, length < sizeof buffer ? length : sizeof buffer - 1);
}

std::uint32_t ReadProfileInt(const std::string& section, const std::string& key,
                             std::int32_t defaultValue, const std::string& path) {
  if (NeedsOwnReader(path)) {
    return ProfileIntIn(ReadLongPathFile(path), section, key, defaultValue);
  }
  const std::string ansiPath = AnsiText(path);
  if (path.empty() || IsTooLargeForTheSystemReader(ansiPath)) return static_cast<std::uint32_t>(defaultValue);
  return GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, ansiPath.c_str());
}

}  // namespace vardocket
