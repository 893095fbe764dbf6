#include "platform/system_message.h"

namespace vardocket {
namespace {

struct KnownMeaning {
  std::uint32_t code;
  const char* text;
};

// The system's texts for the codes this tool can raise or meet; codes of the
// data-access facility (0x80040Exxx) have no system text and fall through to
// the "IDispatch error #n" form, as callers know them.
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

std::optional<std::string> GetSystemMessageText(std::uint32_t code) {
  for (const KnownMeaning& known : kKnownMeanings) {
    if (known.code == code) return known.text;
  }
  return std::nullopt;
}

}  // namespace vardocket
