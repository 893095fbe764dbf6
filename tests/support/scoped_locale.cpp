/*
 * Switches the process-wide C locale to the first name that setlocale accepts, and restores the
 * one found at construction when destroyed.
 */
#include "support/scoped_locale.h"

#include <clocale>

namespace vardocket::testing {

ScopedLocale::ScopedLocale(const std::vector<std::string>& names) : names(names) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  // A null answer falls back to "C", so the destructor always has a name to restore.
  previous = current ? current : "C";
  for (const std::string& name : names) {
    if (std::setlocale(LC_ALL, name.c_str()) != nullptr) {
      installed = name;
      break;
    }
  }
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, previous.c_str()); }

std::string ScopedLocale::Missing() const {
  return "locale " + (names.empty() ? std::string("(none)") : names.front()) +
         " is not installed (scripts/install-packages.sh generates it)";
}

}  // namespace vardocket::testing
