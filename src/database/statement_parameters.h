// The values of a prepared statement's `?` placeholders, in order: integers
// and texts. A request's numbers and texts reach the database this way, never
// as part of a statement's text, so no text can change what a statement does,
// whatever the server's settings.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vardocket {

// A text is bytes of the process's code page, passed on unchanged.
using StatementParameter = std::variant<std::int32_t, std::string>;
using StatementParameters = std::vector<StatementParameter>;

}  // namespace vardocket
