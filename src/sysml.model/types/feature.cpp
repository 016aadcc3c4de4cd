#include "sysml.model/types/feature.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction Feature::visit_type_owned(ChildrenVisitor& visitor) const {
  if (visit_declaration_group(visitor, is_end_through_membership()) == VisitAction::Stop) return VisitAction::Stop;
  return visit_one(visitor, feature_value_member_);
}

VisitAction Feature::visit_all_owned(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, cross_feature_member_) == VisitAction::Stop) return VisitAction::Stop;
  return Type::visit_all_owned(visitor);
}

void Feature::reset() {
  cross_feature_member_ = nullptr;
  feature_value_member_ = nullptr;
  Type::reset();
}

}  // namespace norvex::sysml
