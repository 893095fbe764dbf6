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
// warning whose text is in the server's language and whose SQLSTATE is the
// plain one of any warning: the server's own source file tells it from the
// others (such as one that a trigger raises at COMMIT), and so does the
// product row's text where the server speaks English.
void ReceiveNotice(void* argument, const PGresult* notice) {
  auto* standbyWaitCancelled = static_cast<bool*>(argument);
  const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  const char* file = PQresultErrorField(notice, PG_DIAG_SOURCE_FILE);
  const char* message = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
  const std::string_view marker = DatabaseProductOf("PostgreSQL").unconfirmedCommitWarning;
  const bool warning = severity != nullptr && std::string_view(severity) == "WARNING";
  if (warning && ((file != nullptr && std::string_view(file) == "syncrep.c") ||
                  (message != nullptr && std::string_view(message).find(marker) != std::string_view::npos))) {
    *standbyWaitCancelled = true;
  }
}

}  // namespace vardocket::libpq
