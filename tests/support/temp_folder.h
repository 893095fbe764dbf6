// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace vardocket::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path; }
  // Writes `contents` to `name` inside the folder and returns its full path.
  std::filesystem::path WriteFile(const std::string& name, const std::string& contents) const;

 private:
  std::filesystem::path path;
};

std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace vardocket::testing
