#include "sysml.model/types/connector_as_usage.hpp"

#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction ConnectorAsUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_related_elements(visitor, ends_) == VisitAction::Stop) return VisitAction::Stop;
  return Usage::visit_owned_c(visitor);
}

void ConnectorAsUsage::reset() {
  ends_.clear();
  Usage::reset();
}

}  // namespace norvex::sysml
