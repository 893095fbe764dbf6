#include "database/ado_component.h"

#include "database/odbc/odbc_component.h"

namespace vardocket::ado {
namespace {

Component* overrideComponent = nullptr;

}  // namespace

Component& GetComponent() {
  return overrideComponent ? *overrideComponent : GetOdbcComponent();
}

ScopedComponentOverride::ScopedComponentOverride(Component& component)
    : previous(overrideComponent) {
  overrideComponent = &component;
}

ScopedComponentOverride::~ScopedComponentOverride() { overrideComponent = previous; }

}  // namespace vardocket::ado
