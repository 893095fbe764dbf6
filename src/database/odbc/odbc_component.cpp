#include "database/odbc/odbc_component.h"

#include <memory>

#include "database/odbc/odbc_connection.h"
#include "database/odbc/odbc_recordset.h"

namespace vardocket::ado {
namespace {

class OdbcComponent final : public Component {
 public:
  std::shared_ptr<Connection> CreateConnection() noexcept override { return odbc::OdbcConnection::Create(); }

  std::shared_ptr<Recordset> CreateRecordset() noexcept override {
    try {
      return std::make_shared<odbc::OdbcRecordset>();
    } catch (...) {
      return nullptr;
    }
  }
};

}  // namespace

Component& GetOdbcComponent() {
  static OdbcComponent component;
  return component;
}

}  // namespace vardocket::ado
