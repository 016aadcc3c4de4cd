#include "sysml.model/types/calculation_definition.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction CalculationDefinition::visit_owned_c(ChildrenVisitor& visitor) const {
  if (ActionDefinition::visit_owned_c(visitor) == VisitAction::Stop) return VisitAction::Stop;
  return visit_one(visitor, result_expression_member_);
}

void CalculationDefinition::reset() {
  result_expression_member_ = nullptr;
  ActionDefinition::reset();
}

}  // namespace norvex::sysml
