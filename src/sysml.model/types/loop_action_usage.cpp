#include "sysml.model/types/loop_action_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction LoopActionUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, body_action_member_) == VisitAction::Stop) return VisitAction::Stop;
  return ActionUsage::visit_owned_c(visitor);
}

void LoopActionUsage::reset() {
  body_action_member_ = nullptr;
  ActionUsage::reset();
}

}  // namespace norvex::sysml
