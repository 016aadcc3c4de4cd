#include "sysml.model/types/constraint_definition.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction ConstraintDefinition::visit_owned_c(ChildrenVisitor& visitor) const {
  if (OccurrenceDefinition::visit_owned_c(visitor) == VisitAction::Stop) return VisitAction::Stop;
  return visit_one(visitor, result_expression_member_);
}

void ConstraintDefinition::reset() {
  result_expression_member_ = nullptr;
  OccurrenceDefinition::reset();
}

}  // namespace norvex::sysml
