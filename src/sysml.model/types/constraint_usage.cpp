#include "sysml.model/types/constraint_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction ConstraintUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (OccurrenceUsage::visit_owned_c(visitor) == VisitAction::Stop) return VisitAction::Stop;
  return visit_one(visitor, result_expression_member_);
}

void ConstraintUsage::reset() {
  result_expression_member_ = nullptr;
  OccurrenceUsage::reset();
}

}  // namespace norvex::sysml
