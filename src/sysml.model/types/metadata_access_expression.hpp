#pragma once
// MetadataAccessExpression keeps the membership of the element whose metadata it reads in a dedicated
// member slot, visited before the rest of its owned elements.

#include "sysml.model/types/expression.hpp"

namespace norvex::sysml {

class MetadataAccessExpression final : public Expression {
 public:
  using Expression::Expression;

  Relationship* referenced_element_member() const noexcept { return referenced_element_member_; }
  void set_referenced_element_member(Relationship* membership) noexcept {
    referenced_element_member_ = membership;
  }
  // The slot itself, for the member accessors that keep it consistent.
  Relationship** referenced_element_slot() noexcept { return &referenced_element_member_; }
  Relationship* const* referenced_element_slot() const noexcept { return &referenced_element_member_; }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  Relationship* referenced_element_member_ = nullptr;
};

}  // namespace norvex::sysml
