// For unit tests of code that reads the settings file or shows messages: a
// settings file in a temporary folder, recorded as the one beside the
// executable, with console messages unpaused and no desktop dialog, so what
// the code shows can be read from standard output.
#pragma once

#include <string>

#include "support/temp_folder.h"

namespace vardocket::testing {

class ScopedToolSettings {
 public:
  // `contents` is the whole settings file.
  explicit ScopedToolSettings(const std::string& contents);
  ~ScopedToolSettings();
  ScopedToolSettings(const ScopedToolSettings&) = delete;
  ScopedToolSettings& operator=(const ScopedToolSettings&) = delete;

 private:
  TempFolder folder;
};

// Runs `action` and returns what it wrote to standard output.
template <typename Action>
std::string CaptureShownText(Action&& action);

}  // namespace vardocket::testing

#include <gtest/gtest.h>

namespace vardocket::testing {

template <typename Action>
std::string CaptureShownText(Action&& action) {
  ::testing::internal::CaptureStdout();
  action();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace vardocket::testing
