// Opens what vardocket-import reads: a file, or standard input for "-",
// both as bytes (no line-end translation on any system). The size is known
// for a regular file, so the progress bar can show the share done.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <string>

namespace vardocket {

// The input name that stands for standard input.
inline constexpr const char* kStandardInputName = "-";

class ImportInput {
 public:
  // Opens `name` (kStandardInputName for standard input). Check Opened().
  explicit ImportInput(const std::string& name);

  bool Opened() const { return stream != nullptr; }
  // REQUIRES: Opened().
  std::istream& Stream() { return *stream; }
  // Bytes in the input when it is a regular file, else nothing.
  std::optional<std::uint64_t> Size() const { return size; }

 private:
  std::unique_ptr<std::ifstream> file;
  std::istream* stream = nullptr;
  std::optional<std::uint64_t> size;
};

}  // namespace vardocket
