// A locale for the whole process while one test runs. The tool's text helpers
// follow the C library's global locale, so a test of double-byte or UTF-8
// handling switches it, and must put the previous one back whatever happens.
//
// A locale that is not installed skips the test, or fails it when
// VARDOCKET_REQUIRE_LIVE=1: in CI a missing locale must not let a test pass
// unseen (scripts/install-packages.sh generates the ones the tests use).
//
//   TEST(X, Y) {
//     ScopedLocale gbk({"zh_CN.GBK", "zh_CN.gbk"});
//     VARDOCKET_SKIP_UNLESS_LOCALE(gbk);
//     ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/live_databases.h"

namespace vardocket::testing {

class ScopedLocale {
 public:
  // Installs the first of `names` that the system knows (setlocale(LC_ALL)).
  explicit ScopedLocale(const std::vector<std::string>& names);
  // Puts back the locale that was in force before.
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // The name that was installed, or nullopt when none of them is installed.
  const std::optional<std::string>& Installed() const { return installed; }
  // "locale zh_CN.GBK is not installed" for the first name asked for.
  std::string Missing() const;

 private:
  std::vector<std::string> names;
  std::string previous;
  std::optional<std::string> installed;
};

#define VARDOCKET_SKIP_UNLESS_LOCALE(scopedLocale)                                   \
  do {                                                                               \
    if (!(scopedLocale).Installed()) {                                               \
      if (::vardocket::testing::LiveDatabasesRequired()) FAIL() << (scopedLocale).Missing(); \
      GTEST_SKIP() << (scopedLocale).Missing();                                      \
    }                                                                                \
  } while (0)

}  // namespace vardocket::testing
