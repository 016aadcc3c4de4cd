#include "sysml.model/types/operator_expression.hpp"

#include "sysml.model/types/flag_layout.hpp"

namespace norvex::sysml {

Operator OperatorExpression::operator_kind() const noexcept {
  return static_cast<Operator>(flag_byte(4) & flags::operator_field);
}

bool OperatorExpression::set_operator_kind(Operator op) noexcept {
  if (type_id() != Types::OperatorExpression) return false;
  set_flag_bits(4, flags::operator_field, static_cast<std::uint8_t>(op));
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
