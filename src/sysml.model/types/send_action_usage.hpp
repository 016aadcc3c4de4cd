#pragma once
// SendActionUsage keeps its payload, sender and receiver parameters in dedicated member slots.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/action_usage.hpp"

namespace norvex::sysml {

class SendActionUsage : public ActionUsage {
 public:
  using ActionUsage::ActionUsage;

  Relationship* payload_member() const noexcept { return payload_member_; }
  void set_payload_member(Relationship* membership) noexcept { payload_member_ = membership; }
  Relationship* sender_member() const noexcept { return sender_member_; }
  void set_sender_member(Relationship* membership) noexcept { sender_member_ = membership; }
  Relationship* receiver_member() const noexcept { return receiver_member_; }
  void set_receiver_member(Relationship* membership) noexcept { receiver_member_ = membership; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** payload_slot() noexcept { return &payload_member_; }
  Relationship* const* payload_slot() const noexcept { return &payload_member_; }
  Relationship** sender_slot() noexcept { return &sender_member_; }
  Relationship* const* sender_slot() const noexcept { return &sender_member_; }
  Relationship** receiver_slot() noexcept { return &receiver_member_; }
  Relationship* const* receiver_slot() const noexcept { return &receiver_member_; }

 private:
  Relationship* payload_member_ = nullptr;
  Relationship* sender_member_ = nullptr;
  Relationship* receiver_member_ = nullptr;
};

}  // namespace norvex::sysml
