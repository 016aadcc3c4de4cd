#pragma once
// IfActionUsage keeps its condition and its two branches in dedicated member slots.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/action_usage.hpp"

namespace norvex::sysml {

class IfActionUsage : public ActionUsage {
 public:
  using ActionUsage::ActionUsage;

  Relationship* if_argument_member() const noexcept { return if_argument_member_; }
  void set_if_argument_member(Relationship* membership) noexcept { if_argument_member_ = membership; }
  Relationship* then_action_member() const noexcept { return then_action_member_; }
  void set_then_action_member(Relationship* membership) noexcept { then_action_member_ = membership; }
  Relationship* else_action_member() const noexcept { return else_action_member_; }
  void set_else_action_member(Relationship* membership) noexcept { else_action_member_ = membership; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** if_argument_slot() noexcept { return &if_argument_member_; }
  Relationship* const* if_argument_slot() const noexcept { return &if_argument_member_; }
  Relationship** then_action_slot() noexcept { return &then_action_member_; }
  Relationship* const* then_action_slot() const noexcept { return &then_action_member_; }
  Relationship** else_action_slot() noexcept { return &else_action_member_; }
  Relationship* const* else_action_slot() const noexcept { return &else_action_member_; }

 private:
  Relationship* if_argument_member_ = nullptr;
  Relationship* then_action_member_ = nullptr;
  Relationship* else_action_member_ = nullptr;
};

}  // namespace norvex::sysml
