#include "sysml.model/types/expression.hpp"

#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/types/model_level_evaluable.hpp"
#include "sysml.model/visitors.hpp"

namespace norvex::sysml {

bool Expression::is_model_level_evaluable() const noexcept { return model_level_evaluable(*this); }

void Expression::set_is_model_level_evaluable(bool value) noexcept {
  set_model_level_evaluable(*this, value);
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
