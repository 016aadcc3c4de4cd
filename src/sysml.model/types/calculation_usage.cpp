#include "sysml.model/types/calculation_usage.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction CalculationUsage::visit_owned_c(ChildrenVisitor& visitor) const {
  if (ActionUsage::visit_owned_c(visitor) == VisitAction::Stop) return VisitAction::Stop;
  return visit_one(visitor, result_expression_member_);
}

void CalculationUsage::reset() {
  result_expression_member_ = nullptr;
  ActionUsage::reset();
}

}  // namespace norvex::sysml
