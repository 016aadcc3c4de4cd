#include "sysml.model/types/if_action_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction IfActionUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, if_argument_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, then_action_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, else_action_member_) == VisitAction::Stop) return VisitAction::Stop;
  return ActionUsage::visit_owned_c(visitor);
}

void IfActionUsage::reset() {
  if_argument_member_ = nullptr;
  then_action_member_ = nullptr;
  else_action_member_ = nullptr;
  ActionUsage::reset();
}

}  // namespace norvex::sysml
