#include "platform/output_file.h"

#include <windows.h>

#include "platform/portable/temporary_name.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace vardocket {
namespace {

std::wstring WidePath(const std::string& path) {
  const std::u16string wide = NarrowToWide(path);
  return std::wstring(wide.begin(), wide.end());
}

std::string SystemText(DWORD error) {
  // The system's message tables know Win32 errors as HRESULTs of FACILITY_WIN32.
  std::string text = GetSystemMessageText(0x80070000u | (error & 0xFFFFu)).value_or("error " + std::to_string(error));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

struct OutputFile::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool ownsHandle = false;
  std::wstring target;
  std::wstring temporary;  // empty when written directly
  bool committed = false;
  std::string error;

  void Fail(DWORD code) {
    if (error.empty()) error = SystemText(code);
  }
  bool IsOpen() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
};

OutputFile::OutputFile(const std::string& path) : state(std::make_unique<State>()) {
  const std::optional<FileFacts> existing = LookAtFile(path);
  const std::wstring widePath = WidePath(path);
  if (existing && !existing->regular) {
    // A device (NUL, CON), a pipe: written as it stands.
    state->handle = CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!state->IsOpen()) state->Fail(GetLastError());
    state->ownsHandle = true;
    return;
  }
  state->target = widePath;
  for (int attempt = 0; attempt < 100 && !state->IsOpen(); ++attempt) {
    const std::wstring temporary = widePath + WidePath(TemporaryFileSuffix());
    state->handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (state->IsOpen()) {
      state->temporary = temporary;
    } else if (GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  if (!state->IsOpen()) {
    state->Fail(GetLastError());
    return;
  }
  state->ownsHandle = true;
}

OutputFile::OutputFile(StandardStream stream) : state(std::make_unique<State>()) {
  state->handle = GetStdHandle(stream == StandardStream::kError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

OutputFile::~OutputFile() {
  if (state->ownsHandle && state->IsOpen()) CloseHandle(state->handle);
  if (!state->temporary.empty() && !state->committed) DeleteFileW(state->temporary.c_str());
}

bool OutputFile::IsOpen() const { return state->IsOpen(); }

bool OutputFile::Write(std::string_view bytes) {
  if (!state->IsOpen() || !state->error.empty()) return false;
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(state->handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
      state->Fail(GetLastError());
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool OutputFile::Commit() {
  if (!state->IsOpen() || !state->error.empty()) return false;
  if (state->temporary.empty()) return true;
  if (!FlushFileBuffers(state->handle)) state->Fail(GetLastError());
  CloseHandle(state->handle);
  state->handle = INVALID_HANDLE_VALUE;
  if (state->error.empty() && !MoveFileExW(state->temporary.c_str(), state->target.c_str(),
                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    state->Fail(GetLastError());
  }
  state->committed = state->error.empty();
  return state->committed;
}

const std::string& OutputFile::Error() const { return state->error; }

bool OutputFile::IsTemporary() const { return !state->temporary.empty() && !state->committed; }

}  // namespace vardocket
