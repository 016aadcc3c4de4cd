#include "sysml.model/types/metadata_access_expression.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction MetadataAccessExpression::visit_owned_c(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, referenced_element_member_) == VisitAction::Stop) return VisitAction::Stop;
  return Expression::visit_owned_c(visitor);
}

void MetadataAccessExpression::reset() {
  referenced_element_member_ = nullptr;
  Expression::reset();
}

}  // namespace norvex::sysml
