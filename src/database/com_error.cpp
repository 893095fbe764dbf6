#include "database/com_error.h"

#include <cstdio>
#include <utility>

#include "platform/system_message.h"

namespace vardocket {

_com_error::_com_error(HRESULT code) : code(code) {}

_com_error::_com_error(HRESULT code, std::string source, std::string description)
    : code(code), source(std::move(source)), description(std::move(description)) {}

const std::string& _com_error::ErrorMessage() const {
  if (!codeMeaning) codeMeaning = DescribeHresult(code);
  return *codeMeaning;
}

std::string DescribeHresult(HRESULT code) {
  const auto value = static_cast<std::uint32_t>(code);
  if (std::optional<std::string> text = GetSystemMessageText(value)) {
    // System texts end with a line end that a message would show as a blank line.
    if (text->size() >= 2 && text->back() == '\n') {
      text->pop_back();
      if (text->back() == '\r') text->pop_back();
    }
    return *text;
  }
  // Codes of the data-access facility (0x80040Exxx) have no system text.
  char buffer[64];
  const auto first = static_cast<std::uint32_t>(kFirstDispatchError);
  if (value >= first && value <= static_cast<std::uint32_t>(kLastDispatchError)) {
    std::snprintf(buffer, sizeof buffer, "IDispatch error #%d", static_cast<int>(value - first + 1));
  } else {
    std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0lX", static_cast<unsigned long>(value));
  }
  return buffer;
}

std::string PrintableErrorField(const std::optional<std::string>& field) {
  return field ? *field : std::string("(null)");
}

}  // namespace vardocket
