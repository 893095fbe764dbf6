// The Recordset object of the ODBC component. Open runs the query on the
// connection's handle and fetches every row at once, so the row count is
// always known and no statement stays behind: closing the connection later
// cannot leave a statement on it. The object then keeps the rows, as text,
// and a position over them.
#pragma once

#include <memory>
#include <string>

#include "database/ado_component.h"
#include "database/odbc/odbc_connection.h"

namespace vardocket::odbc {

class OdbcRecordset final : public ado::Recordset {
 public:
  void PutCursorType(long cursorType) override;
  void PutCursorLocation(long location) override;
  // A statement that produces no result (an UPDATE, say) runs and leaves the
  // recordset closed. Raises when `activeConnection` is missing (E_POINTER),
  // closed or not a connection of this component.
  void Open(const std::string& source, const StatementParameters& parameters,
            const std::shared_ptr<ado::Connection>& activeConnection, long cursorType, long lockType,
            long options) override;
  long GetRecordCount() override;
  bool IsEOF() override;
  void MoveFirst() override;
  void MoveNext() override;
  std::optional<std::string> GetCollect(long index) override;
  long GetState() override;
  void PutSort(const std::string& criteria) override;
  void Close() override;

 private:
  void RequireOpen() const;

  bool open = false;
  std::vector<ResultRow> rows;
  std::size_t position = 0;  // 0-based; rows.size() means EOF
};

}  // namespace vardocket::odbc
