#include "sysml.model/types/flow_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction FlowUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, payload_feature_member_) == VisitAction::Stop) return VisitAction::Stop;
  return ConnectorAsUsage::visit_owned_c(visitor);
}

void FlowUsage::reset() {
  payload_feature_member_ = nullptr;
  ConnectorAsUsage::reset();
}

}  // namespace norvex::sysml
