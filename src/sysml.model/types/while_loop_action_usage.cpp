#include "sysml.model/types/while_loop_action_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction WhileLoopActionUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  // Textual order: the while condition, the body, then the until condition.
  if (visit_one(visitor, while_argument_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, body_action_member()) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, until_argument_member_) == VisitAction::Stop) return VisitAction::Stop;
  return ActionUsage::visit_owned_c(visitor);
}

void WhileLoopActionUsage::reset() {
  while_argument_member_ = nullptr;
  until_argument_member_ = nullptr;
  LoopActionUsage::reset();
}

}  // namespace norvex::sysml
