/*
 * Opens the input as bytes: standard input once it could be switched to binary, otherwise the
 * named file. A failed open leaves stream null, so Opened() is false.
 */
#include "import/records/import_input.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/standard_streams.h"
#include "platform/text_code_page.h"

namespace vardocket {

ImportInput::ImportInput(const std::string& name) {
  if (name == kStandardInputName) {
    if (SwitchStandardInputToBinary()) stream = &std::cin;
    return;
  }
  const std::filesystem::path path = PathFromNarrow(name);
  file = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!file->is_open()) return;
  stream = file.get();
  // A named pipe or a device has no size to go by.
  std::error_code error;
  // Size stays empty when the file's size could not be read.
  if (std::filesystem::is_regular_file(path, error)) {
    const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
    if (!error) size = fileSize;
  }
}

}  // namespace vardocket
