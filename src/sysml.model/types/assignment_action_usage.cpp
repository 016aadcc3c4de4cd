#include "sysml.model/types/assignment_action_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction AssignmentActionUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, target_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, referent_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, value_member_) == VisitAction::Stop) return VisitAction::Stop;
  return ActionUsage::visit_owned_c(visitor);
}

Feature* AssignmentActionUsage::referent() const noexcept {
  Element* target = referent_member_ != nullptr ? referent_member_->target_element() : nullptr;
  return target != nullptr ? target->try_cast<Feature>() : nullptr;
}

void AssignmentActionUsage::reset() {
  target_member_ = nullptr;
  referent_member_ = nullptr;
  value_member_ = nullptr;
  ActionUsage::reset();
}

}  // namespace norvex::sysml
