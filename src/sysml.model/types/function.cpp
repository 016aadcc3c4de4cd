#include "sysml.model/types/function.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction Function::visit_owned_c(ChildrenVisitor& visitor) const {
  if (Behavior::visit_owned_c(visitor) == VisitAction::Stop) return VisitAction::Stop;
  return visit_one(visitor, result_expression_member_);
}

void Function::reset() {
  result_expression_member_ = nullptr;
  Behavior::reset();
}

}  // namespace norvex::sysml
