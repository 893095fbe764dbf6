// The tool's INSERT names Oracle's SYSDATE for the current date and time.
// Other databases spell it differently, so the component rewrites the bare
// word for the database it is connected to before a statement runs. Texts
// shown to people keep SYSDATE.
#pragma once

#include <string>
#include <string_view>

#include "database/database_products.h"

namespace vardocket::odbc {

// `sql` with every bare SYSDATE word (any case; not inside a string literal,
// a quoted identifier or a comment; not qualified as `x.SYSDATE`; not already
// called as `SYSDATE(...)`) replaced by `product`'s spelling (its row's
// `sysdate`; `sql` unchanged where that is empty), read by the lexical forms
// of that product's SQL. The text is stepped through a character
// at a time in the locale's multibyte code page, so the trailing byte of a
// multibyte character is never taken for a quote or a bracket.
std::string RewriteSysdate(std::string_view sql, const DatabaseProduct& product);

}  // namespace vardocket::odbc
