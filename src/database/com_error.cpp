#include "database/com_error.h"

#include <cstdio>
#include <utility>

namespace vardocket {
namespace {

struct KnownMeaning {
  std::uint32_t code;
  const char* text;
};

// The system's texts for the codes this tool can raise or meet; codes of the
// data-access facility (0x80040Exxx) have no system text and fall through to
// the "IDispatch error #n" form below, as callers know them.
constexpr KnownMeaning kKnownMeanings[] = {
    {0x00000000u, "The operation completed successfully."},
    {0x80004001u, "Not implemented"},
    {0x80004002u, "No such interface supported"},
    {0x80004003u, "Invalid pointer"},
    {0x80004004u, "Operation aborted"},
    {0x80004005u, "Unspecified error"},
    {0x8000FFFFu, "Catastrophic failure"},
    {0x80070005u, "Access is denied."},
    {0x8007000Eu, "Not enough memory resources are available to complete this operation."},
    {0x80070057u, "The parameter is incorrect."},
};

}  // namespace

_com_error::_com_error(HRESULT code) : code(code) {}

_com_error::_com_error(HRESULT code, std::string source, std::string description)
    : code(code), source(std::move(source)), description(std::move(description)) {}

const std::string& _com_error::ErrorMessage() const {
  if (!codeMeaning) codeMeaning = DescribeHresult(code);
  return *codeMeaning;
}

std::string DescribeHresult(HRESULT code) {
  const auto value = static_cast<std::uint32_t>(code);
  for (const KnownMeaning& known : kKnownMeanings) {
    if (known.code == value) return known.text;
  }
  char buffer[64];
  if (value >= 0x80040201u && value <= 0x8004FFFFu) {
    std::snprintf(buffer, sizeof buffer, "IDispatch error #%d", static_cast<int>(value - 0x80040200u));
  } else {
    std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0lX", static_cast<unsigned long>(value));
  }
  return buffer;
}

std::string PrintableErrorField(const std::optional<std::string>& field) {
  return field ? *field : std::string("(null)");
}

}  // namespace vardocket
