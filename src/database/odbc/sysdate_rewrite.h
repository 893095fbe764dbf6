// The tool's INSERT names Oracle's SYSDATE for the current date and time.
// Other databases spell it differently, so the component rewrites the bare
// word for the database it is connected to before a statement runs. Texts
// shown to people keep SYSDATE.
#pragma once

#include <string>
#include <string_view>

namespace vardocket::odbc {

// `sql` with every bare SYSDATE word (any case; not inside a string literal,
// a quoted identifier or a comment; not qualified as `x.SYSDATE`; not already
// called as `SYSDATE(...)`) replaced by the spelling of the database whose
// SQL_DBMS_NAME is `dbmsName`:
//   Oracle                 unchanged
//   MariaDB, MySQL         SYSDATE()
//   PostgreSQL             LOCALTIMESTAMP(0)
//   SQLite                 datetime('now','localtime')
//   Microsoft SQL Server   GETDATE()
// Any other database: `sql` unchanged. The text is stepped through a character
// at a time in the locale's multibyte code page, so the trailing byte of a
// multibyte character is never taken for a quote or a bracket.
std::string RewriteSysdate(std::string_view sql, std::string_view dbmsName);

}  // namespace vardocket::odbc
