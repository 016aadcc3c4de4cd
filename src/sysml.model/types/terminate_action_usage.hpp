#pragma once
// TerminateActionUsage keeps the terminated occurrence parameter in a dedicated member slot.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/action_usage.hpp"

namespace norvex::sysml {

class TerminateActionUsage : public ActionUsage {
 public:
  using ActionUsage::ActionUsage;

  Relationship* terminated_occurrence_member() const noexcept { return terminated_occurrence_member_; }
  void set_terminated_occurrence_member(Relationship* membership) noexcept {
    terminated_occurrence_member_ = membership;
  }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** terminated_occurrence_slot() noexcept { return &terminated_occurrence_member_; }
  Relationship* const* terminated_occurrence_slot() const noexcept { return &terminated_occurrence_member_; }

 private:
  Relationship* terminated_occurrence_member_ = nullptr;
};

}  // namespace norvex::sysml
