#include "sysml.model/types/connector.hpp"

#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction Connector::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_related_elements(visitor, ends_) == VisitAction::Stop) return VisitAction::Stop;
  return Feature::visit_owned_c(visitor);
}

void Connector::reset() {
  ends_.clear();
  Feature::reset();
}

}  // namespace norvex::sysml
