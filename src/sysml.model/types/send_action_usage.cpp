#include "sysml.model/types/send_action_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction SendActionUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, payload_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, sender_member_) == VisitAction::Stop) return VisitAction::Stop;
  if (visit_one(visitor, receiver_member_) == VisitAction::Stop) return VisitAction::Stop;
  return ActionUsage::visit_owned_c(visitor);
}

void SendActionUsage::reset() {
  payload_member_ = nullptr;
  sender_member_ = nullptr;
  receiver_member_ = nullptr;
  ActionUsage::reset();
}

}  // namespace norvex::sysml
