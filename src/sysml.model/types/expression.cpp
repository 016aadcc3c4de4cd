#include "sysml.model/types/expression.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/types/flag_layout.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

bool Expression::is_model_level_evaluable() const noexcept {
  return (flag_byte(6) & flags::model_level_evaluable) != 0;
}

void Expression::set_is_model_level_evaluable(bool value) noexcept {
  if ((flag_byte(6) & flags::model_level_evaluable_fixed) != 0) return;
  set_flag_bits(6, flags::model_level_evaluable, value ? flags::model_level_evaluable : 0);
}

VisitAction Expression::visit_owned_c(ChildrenVisitor& visitor) const {
  if (Step::visit_owned_c(visitor) == VisitAction::Stop) return VisitAction::Stop;
  return visit_one(visitor, result_expression_member_);
}

void Expression::reset() {
  result_expression_member_ = nullptr;
  cached_result_type_.release(*this);
  Step::reset();
}

}  // namespace norvex::sysml
