#pragma once
// LoopActionUsage keeps the body action of both loop kinds in a dedicated member slot.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/action_usage.hpp"

namespace norvex::sysml {

class LoopActionUsage : public ActionUsage {
 public:
  using ActionUsage::ActionUsage;

  Relationship* body_action_member() const noexcept { return body_action_member_; }
  void set_body_action_member(Relationship* membership) noexcept { body_action_member_ = membership; }
  // The slot itself, for the member accessors that keep it consistent.
  Relationship** body_action_slot() noexcept { return &body_action_member_; }
  Relationship* const* body_action_slot() const noexcept { return &body_action_member_; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  Relationship* body_action_member_ = nullptr;
};

}  // namespace norvex::sysml
