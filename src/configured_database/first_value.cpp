#include "configured_database/first_value.h"

#include <memory>

#include "database/ado_component.h"

namespace vardocket {

// The component's own recordset, rather than CADORecordset, which keeps no
// error.
std::optional<std::string> FirstValue(CADODatabase& database, std::string_view query) {
  const std::shared_ptr<ado::Recordset> rows = ado::GetComponent().CreateRecordset();
  ado::Recordset& target = ado::Require(rows);
  target.Open(std::string(query), {}, database.GetConnection(), ado::adOpenStatic, ado::adLockOptimistic,
              ado::adCmdUnknown);
  std::optional<std::string> value;
  if (!target.IsEOF()) value = target.GetCollect(0);
  target.Close();
  return value;
}

}  // namespace vardocket
