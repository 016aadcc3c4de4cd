#pragma once
// WhileLoopActionUsage adds the while and until conditions to the body action slot.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/loop_action_usage.hpp"

namespace norvex::sysml {

class WhileLoopActionUsage : public LoopActionUsage {
 public:
  using LoopActionUsage::LoopActionUsage;

  Relationship* while_argument_member() const noexcept { return while_argument_member_; }
  void set_while_argument_member(Relationship* membership) noexcept { while_argument_member_ = membership; }
  Relationship* until_argument_member() const noexcept { return until_argument_member_; }
  void set_until_argument_member(Relationship* membership) noexcept { until_argument_member_ = membership; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** while_argument_slot() noexcept { return &while_argument_member_; }
  Relationship* const* while_argument_slot() const noexcept { return &while_argument_member_; }
  Relationship** until_argument_slot() noexcept { return &until_argument_member_; }
  Relationship* const* until_argument_slot() const noexcept { return &until_argument_member_; }

 private:
  Relationship* while_argument_member_ = nullptr;
  Relationship* until_argument_member_ = nullptr;
};

}  // namespace norvex::sysml
