#pragma once
// CalculationDefinition keeps its result expression in a dedicated member slot, visited after its body.

#include "sysml.model/generated/class/action_definition.hpp"

namespace norvex::sysml {

class CalculationDefinition : public ActionDefinition {
 public:
  using ActionDefinition::ActionDefinition;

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
