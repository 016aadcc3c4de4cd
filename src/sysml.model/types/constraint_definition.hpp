#pragma once
// ConstraintDefinition keeps its result expression in a dedicated member slot, visited after its body.

#include "sysml.model/generated/class/occurrence_definition.hpp"

namespace norvex::sysml {

class ConstraintDefinition : public OccurrenceDefinition {
 public:
  using OccurrenceDefinition::OccurrenceDefinition;

  Relationship* result_expression_member() const noexcept { return result_expression_member_; }
  void set_result_expression_member(Relationship* membership) noexcept {
    result_expression_member_ = membership;
  }

  VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;
  void reset() override;

 private:
  Relationship* result_expression_member_ = nullptr;
};

}  // namespace norvex::sysml
