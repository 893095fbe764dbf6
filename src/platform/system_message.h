// The system's own text for an error or HRESULT code, as the code meaning of a
// data-access error shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vardocket {

// The text as the system gives it (in the ANSI code page, line end included
// where the system adds one), or no value when the system knows no text for
// `code`. Windows asks the system's message tables; Linux has none and keeps a
// small table of the usual texts for the codes the tool can meet.
std::optional<std::string> GetSystemMessageText(std::uint32_t code);

}  // namespace vardocket
