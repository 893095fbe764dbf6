#include "platform/file_identity.h"

#include <windows.h>

#include "platform/wide_text.h"
#include "platform/windows/windows_handles.h"

namespace vardocket {
namespace {

// The handle's file: its identity when the file system gives one (a disk
// file or folder), and whether it is a regular file.
FileFacts FactsOf(HANDLE handle) {
  FileFacts facts;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information)) {
    facts.regular = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    facts.identity = FileIdentity{information.dwVolumeSerialNumber,
                                  (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                                      information.nFileIndexLow};
  }
  return facts;
}

}  // namespace

std::optional<FileFacts> LookAtFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const std::u16string wide = NarrowToWide(path);
  const std::wstring name(wide.begin(), wide.end());
  // No access asked: the file is only looked at, whoever holds it open.
  // FILE_FLAG_BACKUP_SEMANTICS lets folders open too; links are followed.
  const FileHandle file(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsValid()) return std::nullopt;
  return FactsOf(file.Get());
}

std::optional<FileFacts> LookAtStandardStream(StandardStream stream) {
  const DWORD which = stream == StandardStream::kInput    ? STD_INPUT_HANDLE
                      : stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE
                                                          : STD_ERROR_HANDLE;
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return FactsOf(handle);
}

}  // namespace vardocket
