/*
 * Holds the process-wide override that GetComponent prefers over the default. Overrides nest, and
 * each one restores the one it replaced when destroyed.
 */
#include "database/ado_component.h"

namespace vardocket::ado {
namespace {

Component* overrideComponent = nullptr;

}  // namespace

Component& GetComponent() {
  return overrideComponent ? *overrideComponent : DefaultComponent();
}

ScopedComponentOverride::ScopedComponentOverride(Component& component)
    : previous(overrideComponent) {
  overrideComponent = &component;
}

ScopedComponentOverride::~ScopedComponentOverride() { overrideComponent = previous; }

}  // namespace vardocket::ado
