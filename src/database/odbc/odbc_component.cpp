// Placeholder until the ODBC component is written: every object is missing.
#include "database/odbc/odbc_component.h"

namespace vardocket::ado {
namespace {
class MissingComponent : public Component {
 public:
  std::shared_ptr<Connection> CreateConnection() noexcept override { return nullptr; }
  std::shared_ptr<Recordset> CreateRecordset() noexcept override { return nullptr; }
};
}  // namespace

Component& GetOdbcComponent() {
  static MissingComponent component;
  return component;
}

}  // namespace vardocket::ado
