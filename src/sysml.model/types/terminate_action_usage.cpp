#include "sysml.model/types/terminate_action_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction TerminateActionUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, terminated_occurrence_member_) == VisitAction::Stop) return VisitAction::Stop;
  return ActionUsage::visit_owned_c(visitor);
}

void TerminateActionUsage::reset() {
  terminated_occurrence_member_ = nullptr;
  ActionUsage::reset();
}

}  // namespace norvex::sysml
