#include "sysml.model/types/transition_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction TransitionUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, source_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, transition_link_source_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, payload_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, trigger_action_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, guard_expression_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, effect_action_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, succession_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, transition_link_member_) == VisitAction::Stop) return VisitAction::Stop;
  return ActionUsage::visit_owned_c(visitor);
}

void TransitionUsage::reset() {
  source_member_ = nullptr;
  transition_link_source_member_ = nullptr;
  payload_member_ = nullptr;
  trigger_action_member_ = nullptr;
  guard_expression_member_ = nullptr;
  effect_action_member_ = nullptr;
  succession_member_ = nullptr;
  transition_link_member_ = nullptr;
  ActionUsage::reset();
}

}  // namespace norvex::sysml
