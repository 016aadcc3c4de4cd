#pragma once
// TransitionUsage keeps its source, trigger, guard, effect, succession and the implicit
// payload and transition-link features in dedicated member slots, visited before its body.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/action_usage.hpp"

namespace norvex::sysml {

class TransitionUsage : public ActionUsage {
 public:
  using ActionUsage::ActionUsage;

  Relationship* source_member() const noexcept { return source_member_; }
  void set_source_member(Relationship* membership) noexcept { source_member_ = membership; }
  Relationship* transition_link_source_member() const noexcept { return transition_link_source_member_; }
  void set_transition_link_source_member(Relationship* membership) noexcept {
    transition_link_source_member_ = membership;
  }
  Relationship* payload_member() const noexcept { return payload_member_; }
  void set_payload_member(Relationship* membership) noexcept { payload_member_ = membership; }
  Relationship* trigger_action_member() const noexcept { return trigger_action_member_; }
  void set_trigger_action_member(Relationship* membership) noexcept { trigger_action_member_ = membership; }
  Relationship* guard_expression_member() const noexcept { return guard_expression_member_; }
  void set_guard_expression_member(Relationship* membership) noexcept {
    guard_expression_member_ = membership;
  }
  Relationship* effect_action_member() const noexcept { return effect_action_member_; }
  void set_effect_action_member(Relationship* membership) noexcept { effect_action_member_ = membership; }
  Relationship* succession_member() const noexcept { return succession_member_; }
  void set_succession_member(Relationship* membership) noexcept { succession_member_ = membership; }
  Relationship* transition_link_member() const noexcept { return transition_link_member_; }
  void set_transition_link_member(Relationship* membership) noexcept { transition_link_member_ = membership; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** source_slot() noexcept { return &source_member_; }
  Relationship* const* source_slot() const noexcept { return &source_member_; }
  Relationship** transition_link_source_slot() noexcept { return &transition_link_source_member_; }
  Relationship* const* transition_link_source_slot() const noexcept {
    return &transition_link_source_member_;
  }
  Relationship** payload_slot() noexcept { return &payload_member_; }
  Relationship* const* payload_slot() const noexcept { return &payload_member_; }
  Relationship** trigger_action_slot() noexcept { return &trigger_action_member_; }
  Relationship* const* trigger_action_slot() const noexcept { return &trigger_action_member_; }
  Relationship** guard_expression_slot() noexcept { return &guard_expression_member_; }
  Relationship* const* guard_expression_slot() const noexcept { return &guard_expression_member_; }
  Relationship** effect_action_slot() noexcept { return &effect_action_member_; }
  Relationship* const* effect_action_slot() const noexcept { return &effect_action_member_; }
  Relationship** succession_slot() noexcept { return &succession_member_; }
  Relationship* const* succession_slot() const noexcept { return &succession_member_; }
  Relationship** transition_link_slot() noexcept { return &transition_link_member_; }
  Relationship* const* transition_link_slot() const noexcept { return &transition_link_member_; }

 private:
  Relationship* source_member_ = nullptr;
  Relationship* transition_link_source_member_ = nullptr;
  Relationship* payload_member_ = nullptr;
  Relationship* trigger_action_member_ = nullptr;
  Relationship* guard_expression_member_ = nullptr;
  Relationship* effect_action_member_ = nullptr;
  Relationship* succession_member_ = nullptr;
  Relationship* transition_link_member_ = nullptr;
};

}  // namespace norvex::sysml
