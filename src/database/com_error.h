// The error object that a failing data-access call raises: its HRESULT code,
// the code's meaning, and the source and description reported by the component
// that failed. Source and description are absent when nothing was reported;
// they are then shown as "(null)".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vardocket {

using HRESULT = std::int32_t;

inline constexpr HRESULT kS_OK = 0;
inline constexpr HRESULT kE_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT kE_FAIL = static_cast<HRESULT>(0x80004005u);

class _com_error {
 public:
  // An error without error information: no source, no description.
  explicit _com_error(HRESULT code);
  _com_error(HRESULT code, std::string source, std::string description);

  HRESULT Error() const { return code; }
  // The code's meaning, worked out on first request and then kept.
  const std::string& ErrorMessage() const;
  const std::optional<std::string>& Source() const { return source; }
  const std::optional<std::string>& Description() const { return description; }

 private:
  HRESULT code;
  std::optional<std::string> source;
  std::optional<std::string> description;
  mutable std::optional<std::string> codeMeaning;
};

// The meaning of an HRESULT: the usual system text where we know one, else
// "IDispatch error #n" for 0x80040201..0x8004FFFF, else "Unknown error 0x...".
std::string DescribeHresult(HRESULT code);

// A source or description as printed: the text, or "(null)" when absent.
std::string PrintableErrorField(const std::optional<std::string>& field);

}  // namespace vardocket
