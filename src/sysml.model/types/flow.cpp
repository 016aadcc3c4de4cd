#include "sysml.model/types/flow.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction Flow::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, payload_feature_member_) == VisitAction::Stop) return VisitAction::Stop;
  return Connector::visit_owned_c(visitor);
}

void Flow::reset() {
  payload_feature_member_ = nullptr;
  Connector::reset();
}

}  // namespace norvex::sysml
