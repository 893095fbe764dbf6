#include "database/libpq/libpq_results.h"

#include <libpq-fe.h>

#include <string>
#include <string_view>

#include "database/database_products.h"

namespace vardocket::libpq {

void ReadRows(const PGresult* result, std::vector<TextRow>& rows) {
  const int count = PQntuples(result);
  const int columns = PQnfields(result);
  rows.reserve(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row) {
    TextRow& values = rows.emplace_back();
    for (int column = 0; column < columns; ++column) {
      if (PQgetisnull(result, row, column)) {
        values.emplace_back();
      } else {
        values.emplace_back(std::string(PQgetvalue(result, row, column),
                                        static_cast<std::size_t>(PQgetlength(result, row, column))));
      }
    }
  }
}

// A COMMIT's wait for the synchronous standby, when cancelled, ends in a
// plain warning (SQLSTATE 01000, or 57P01 when the server is stopping) whose
// text is in the server's language: during a COMMIT, any such warning
// counts, and so does the product row's text.
void ReceiveNotice(void* argument, const PGresult* notice) {
  auto* standbyWaitCancelled = static_cast<bool*>(argument);
  const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  const char* code = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
  const char* message = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
  const std::string_view marker = DatabaseProductOf("PostgreSQL").unconfirmedCommitWarning;
  const bool warning = severity != nullptr && std::string_view(severity) == "WARNING" && code != nullptr &&
                       (std::string_view(code) == "01000" || std::string_view(code) == "57P01");
  if (warning || (message != nullptr && std::string_view(message).find(marker) != std::string_view::npos)) {
    *standbyWaitCancelled = true;
  }
}

}  // namespace vardocket::libpq
