#include "platform/append_file.h"

#include <windows.h>

#include <climits>

#include "platform/text_code_page.h"
#include "platform/windows/windows_handles.h"

namespace vardocket {

bool AppendToFile(const std::string& path, std::string_view bytes) {
  const DWORD savedError = GetLastError();
  bool whole = false;
  if (!path.empty() && bytes.size() <= static_cast<std::size_t>(MAXDWORD)) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write
    // at the end of the file as it is at that moment, whoever else appends.
    // Every sharing mode, so that callers at once, a reader and a rotation
    // (rename, delete) never make this open fail.
    const FileHandle file(CreateFileW(PathFromNarrow(path).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.IsValid()) {
      // One WriteFile, never a second for a rest (see the header).
      DWORD written = 0;
      whole = WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    }
  }
  SetLastError(savedError);
  return whole;
}

}  // namespace vardocket
