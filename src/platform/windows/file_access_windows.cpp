#include "platform/file_access.h"

#include <windows.h>

#include "platform/wide_text.h"
#include "platform/windows/windows_handles.h"

namespace vardocket {

bool MayWriteFileAndFolder(const std::string& path) {
  if (path.empty()) return false;
  const std::u16string wide = NarrowToWide(path);
  const std::wstring name(wide.begin(), wide.end());
  // Opened for writing and closed again at once, sharing everything, so
  // that nobody who has the file open is disturbed; nothing is written.
  const FileHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.IsValid();
}

}  // namespace vardocket
