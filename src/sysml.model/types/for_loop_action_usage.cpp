#include "sysml.model/types/for_loop_action_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction ForLoopActionUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, loop_variable_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, seq_member_) == VisitAction::Stop) return VisitAction::Stop;
  return LoopActionUsage::visit_owned_c(visitor);
}

void ForLoopActionUsage::reset() {
  loop_variable_member_ = nullptr;
  seq_member_ = nullptr;
  LoopActionUsage::reset();
}

}  // namespace norvex::sysml
