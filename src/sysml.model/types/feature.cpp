#include "sysml.model/types/feature.hpp"

#include "sysml.model/generated/class/expression.hpp"
#include "sysml.model/generated/class/reference_usage.hpp"
#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

VisitAction Feature::visit_type_owned(ChildrenVisitor& visitor) const {
  if (visit_declaration_group(visitor, is_end_through_membership()) == VisitAction::Stop)
    return VisitAction::Stop;
  return visit_one(visitor, feature_value_member());
}

VisitAction Feature::visit_all_owned(ChildrenVisitor& visitor) const {
  if (visit_one(visitor, cross_feature_member()) == VisitAction::Stop) return VisitAction::Stop;
  return Type::visit_all_owned(visitor);
}

ReferenceUsage* parameter_of(const Relationship* member) noexcept {
  Element* target = member != nullptr ? member->target_element() : nullptr;
  return target != nullptr ? target->try_cast<ReferenceUsage>() : nullptr;
}

Expression* argument_of(const Relationship* member) noexcept {
  const ReferenceUsage* parameter = parameter_of(member);
  if (parameter == nullptr) return nullptr;
  const Relationship* value = parameter->feature_value_member();
  Element* target = value != nullptr ? value->target_element() : nullptr;
  return target != nullptr ? target->try_cast<Expression>() : nullptr;
}

}  // namespace norvex::sysml
