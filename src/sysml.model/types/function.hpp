#pragma once
// Function keeps the membership of its result expression in a dedicated member slot, visited after its body.
// A slot points to a membership of the same document and owns nothing; a new element has them all null.

#include "sysml.model/generated/class/behavior.hpp"

namespace norvex::sysml {

class Function : public Behavior {
 public:
  using Behavior::Behavior;

  Relationship* result_expression_member() const noexcept { return result_expression_member_; }
  void set_result_expression_member(Relationship* membership) noexcept {
    result_expression_member_ = membership;
  }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

  // The member slots, for the member accessors that read and replace them.
  Relationship** result_expression_slot() noexcept { return &result_expression_member_; }
  Relationship* const* result_expression_slot() const noexcept { return &result_expression_member_; }

 private:
  Relationship* result_expression_member_ = nullptr;
};

}  // namespace norvex::sysml
