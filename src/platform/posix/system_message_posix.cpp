#include "platform/system_message.h"

#include "platform/error_codes.h"

namespace vardocket {
namespace {

struct KnownMeaning {
  HRESULT code;
  const char* text;
};

// The system's texts for the codes this tool can raise or meet; codes of the
// data-access facility (0x80040Exxx) have no system text and fall through to
// the "IDispatch error #n" form, as callers know them.
constexpr KnownMeaning kKnownMeanings[] = {
    {kS_OK, "The operation completed successfully."},
    {kE_NOTIMPL, "Not implemented"},
    {kE_NOINTERFACE, "No such interface supported"},
    {kE_POINTER, "Invalid pointer"},
    {kE_ABORT, "Operation aborted"},
    {kE_FAIL, "Unspecified error"},
    {kE_UNEXPECTED, "Catastrophic failure"},
    {kE_ACCESSDENIED, "Access is denied."},
    {kE_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {kE_INVALIDARG, "The parameter is incorrect."},
};

}  // namespace

std::optional<std::string> GetSystemMessageText(std::uint32_t code) {
  for (const KnownMeaning& known : kKnownMeanings) {
    if (static_cast<std::uint32_t>(known.code) == code) return known.text;
  }
  return std::nullopt;
}

}  // namespace vardocket
