#include "sysml.model/types/operator_expression.hpp"

#include "sysml.model/types/flag_layout.hpp"

namespace norvex::sysml {

Operator OperatorExpression::operator_kind() const noexcept {
  return static_cast<Operator>(field(flags::operator_kind));
}

bool OperatorExpression::set_operator_kind(Operator op) noexcept {
  if (type_id() != Types::OperatorExpression) return false;
  set_field(flags::operator_kind, static_cast<std::uint8_t>(op));
  return true;
}

void OperatorExpression::reset() {
  instantiated_type_.release(*this);
  InvocationExpression::reset();
}

void TriggerInvocationExpression::reset() {
  instantiated_type_.release(*this);
  InvocationExpression::reset();
}

}  // namespace norvex::sysml
