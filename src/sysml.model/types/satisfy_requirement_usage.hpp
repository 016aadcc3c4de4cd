#pragma once
// SatisfyRequirementUsage keeps the membership of its satisfaction subject in a dedicated member slot.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/requirement_usage.hpp"

namespace norvex::sysml {

class SatisfyRequirementUsage : public RequirementUsage {
 public:
  using RequirementUsage::RequirementUsage;

  Relationship* satisfaction_subject_member() const noexcept { return satisfaction_subject_member_; }
  void set_satisfaction_subject_member(Relationship* membership) noexcept {
    satisfaction_subject_member_ = membership;
  }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** satisfaction_subject_slot() noexcept { return &satisfaction_subject_member_; }
  Relationship* const* satisfaction_subject_slot() const noexcept { return &satisfaction_subject_member_; }

 private:
  Relationship* satisfaction_subject_member_ = nullptr;
};

}  // namespace norvex::sysml
