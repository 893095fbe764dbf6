// Owners of the system objects that the Windows sources get from the system:
// a file handle (CreateFile) and a buffer the system allocated for us
// (FORMAT_MESSAGE_ALLOCATE_BUFFER). Each is move-only and gives its object
// back in its destructor, whatever way the function that holds it is left.
#pragma once

#include <windows.h>

#include <utility>

namespace vardocket {

class FileHandle {
 public:
  // Takes `handle`, which may be INVALID_HANDLE_VALUE (no file).
  explicit FileHandle(HANDLE handle) noexcept : handle(handle) {}
  ~FileHandle() {
    if (IsValid()) CloseHandle(handle);
  }
  FileHandle(FileHandle&& other) noexcept : handle(std::exchange(other.handle, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&&) = delete;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  HANDLE Get() const noexcept { return handle; }
  bool IsValid() const noexcept { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }

 private:
  HANDLE handle;
};

// A buffer of `T` that the system allocated with LocalAlloc; freed with LocalFree.
template <typename T>
class LocalBuffer {
 public:
  LocalBuffer() noexcept = default;
  ~LocalBuffer() {
    if (buffer != nullptr) LocalFree(buffer);
  }
  LocalBuffer(LocalBuffer&& other) noexcept : buffer(std::exchange(other.buffer, nullptr)) {}
  LocalBuffer& operator=(LocalBuffer&&) = delete;
  LocalBuffer(const LocalBuffer&) = delete;
  LocalBuffer& operator=(const LocalBuffer&) = delete;

  T* Get() const noexcept { return buffer; }
  // Where a system call that allocates the buffer stores its address.
  T** Receive() noexcept { return &buffer; }

 private:
  T* buffer = nullptr;
};

}  // namespace vardocket
