#pragma once
// ForLoopActionUsage adds the loop variable and the sequence parameter to the body action slot.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/loop_action_usage.hpp"

namespace norvex::sysml {

class ForLoopActionUsage : public LoopActionUsage {
 public:
  using LoopActionUsage::LoopActionUsage;

  Relationship* loop_variable_member() const noexcept { return loop_variable_member_; }
  void set_loop_variable_member(Relationship* membership) noexcept { loop_variable_member_ = membership; }
  Relationship* seq_member() const noexcept { return seq_member_; }
  void set_seq_member(Relationship* membership) noexcept { seq_member_ = membership; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** loop_variable_slot() noexcept { return &loop_variable_member_; }
  Relationship* const* loop_variable_slot() const noexcept { return &loop_variable_member_; }
  Relationship** seq_parameter_slot() noexcept { return &seq_member_; }
  Relationship* const* seq_parameter_slot() const noexcept { return &seq_member_; }

 private:
  Relationship* loop_variable_member_ = nullptr;
  Relationship* seq_member_ = nullptr;
};

}  // namespace norvex::sysml
